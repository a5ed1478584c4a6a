// sendwell-bridge: the native messaging host through which a page in a web
// browser drives the control, and the commands that install it for the
// browsers and manage which sites may use it.
#include "bridge/serve_page.h"

int main() { return ServePage(); }
