// The page a customer uses (GET /, /page.js, /page.css): open an account,
// send documents through the Sendwell control and fetch them back, all
// through the browser extension's window.Sendwell, listing what the
// service holds from GET /api/documents.
//
// The page loads nothing but its own files: the Content-Security-Policy
// allows scripts, styles and requests from the service itself, and no
// inline script, so text from a stored document's name can never run.
#ifndef SENDWELL_SERVER_CUSTOMER_PAGE_H_
#define SENDWELL_SERVER_CUSTOMER_PAGE_H_

namespace httplib {
class Server;
}

namespace sendwell_server {

extern const char kCustomerPagePolicy[];

// Adds the page's routes; "/" is index.html.
void RegisterCustomerPage(httplib::Server& server);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_CUSTOMER_PAGE_H_
