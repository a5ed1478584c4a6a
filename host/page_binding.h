// The `page` global: the window that stands for the web page the control
// was embedded in.
//
//   page.embed(ctrl, width, height)  makes the page window when first needed
//                                    and activates the control in it in place
//   page.background                  "#RRGGBB", read and written
//   page.properties(ctrl)            the control's properties verb, as a
//                                    development tool would run it
//   page.close()                     closes the page; nothing embeds after
//   page.pixel(ctrl, x, y)           the control window's pixel, "#RRGGBB"
//   page.shown                       true when the page is on a screen, false
//                                    headless (nobody sees it)
#ifndef SENDWELL_HOST_PAGE_BINDING_H_
#define SENDWELL_HOST_PAGE_BINDING_H_

#include <duktape.h>

void InstallPageBinding(duk_context* ctx);

#endif  // SENDWELL_HOST_PAGE_BINDING_H_
