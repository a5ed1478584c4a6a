// Serving one page: the bridge's work when a browser starts it.
//
// Reads the page's messages from standard input and writes the answers and
// events to standard output, through a BridgeSession, until the input ends
// (the page went away) or the browser stops reading. Then every control is
// released and COM uninitialised, so the module empties its workspace as
// it does on unload. Anything else the process prints goes to standard
// error: standard output carries messages only.
//
// The windows are real (the wx backend) when a display is reachable and
// SENDWELL_HEADLESS is not 1; otherwise headless. SENDWELL_USER_SCRIPT
// names a page script that plays the person (its `user` answers), run
// before the first message is read. Returns the exit code: 0, or 1 when the
// person's script failed or its answers went wrong.
#ifndef SENDWELL_BRIDGE_SERVE_PAGE_H_
#define SENDWELL_BRIDGE_SERVE_PAGE_H_

int ServePage();

#endif  // SENDWELL_BRIDGE_SERVE_PAGE_H_
