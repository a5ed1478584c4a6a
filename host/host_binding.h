// The `host` and `console` globals.
//
//   host.args        the arguments after the script's path
//   host.env         the environment, as an object
//   host.exit(code)  ends the run with `code` (0 to 255, default 0), also
//                    from inside a callback: the call unwinds the script,
//                    and host functions called afterwards unwind it again
//   host.fetch(url)  the body of an https GET (trusting SSL_CERT_FILE, as
//                    the control does), for pages that list what the
//                    service holds; a failure or a non-2xx status throws
//   host.readFile(p) a file's bytes as a string, for comparing contents
//   console.log(...) one line on stdout: the values separated by blanks,
//                    strings as they are, objects as JSON, a control as
//                    "[object <ProgID>]"
#ifndef SENDWELL_HOST_HOST_BINDING_H_
#define SENDWELL_HOST_HOST_BINDING_H_

#include <duktape.h>

void InstallHostBinding(duk_context* ctx);

#endif  // SENDWELL_HOST_HOST_BINDING_H_
