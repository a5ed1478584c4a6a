// BridgeSession: what the bridge does for the one page that connected to
// it. It reads the page's messages (docs/browser-bridge.md), carries each
// request out on the control through the same calls as the script host,
// and answers it.
//
// The first message names the page's origin, as the extension took it from
// the browser; a control is created only for an origin the person allowed
// (asked once, remembered), and only from the control's own ProgIDs.
// Anything refused, malformed or failing gets an error answer and the
// session goes on. Events of a control reach the page as they fire, so an
// event fired during a request is sent before that request's answer.
//
// Handle() is not re-entered: a message that arrives while one is handled
// (a modal dialog runs the event loop) waits in a RequestQueue. No message
// sent is over kMaxMessageBytes: an answer that would be becomes an error
// answer, an event that would be is dropped with a line on stderr.
// Destroying the session releases every control and closes its window.
// UI thread only.
#ifndef SENDWELL_BRIDGE_BRIDGE_SESSION_H_
#define SENDWELL_BRIDGE_BRIDGE_SESSION_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/error_text.h"
#include "host/scripted_control.h"
#include "platform/ui/window.h"

class BridgeSession {
 public:
  // Takes one message body for the browser; false once the browser is
  // gone.
  using Sender = std::function<bool(const std::string& body)>;

  explicit BridgeSession(Sender send);
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  void Handle(std::string_view message);
  // Every control let go, as when the page goes away.
  void ReleaseAll();

  const std::string& origin() const { return origin_; }

 private:
  struct Control {
    std::unique_ptr<ScriptedControl> object;
    // The window ctrl.show() made, owned by the backend; nullptr before.
    ui::PageWindow* window = nullptr;
    // The names the page listens to, by event: the page matches them as
    // it wrote them.
    std::map<DISPID, std::vector<std::string>> listened;
  };

  void HandleHello(const nlohmann::json& message);
  bool Run(const std::string& op, const nlohmann::json& request, nlohmann::json* value,
           ErrorText* error);
  bool Create(const nlohmann::json& request, nlohmann::json* value, ErrorText* error);
  bool Get(Control& control, const std::string& name, nlohmann::json* value, ErrorText* error);
  bool Set(Control& control, const std::string& name, const nlohmann::json& request,
           ErrorText* error);
  bool Call(Control& control, const std::string& name, const nlohmann::json& request,
            nlohmann::json* value, ErrorText* error);
  bool Listen(uint32_t handle, Control& control, const std::string& name, ErrorText* error);
  bool Show(Control& control, ErrorText* error);
  void Release(uint32_t handle);
  void SendEvent(uint32_t handle, DISPID event, DISPPARAMS* params);

  void Answer(const nlohmann::json& id, nlohmann::json value);
  void Fail(const nlohmann::json& id, const ErrorText& error);
  void Send(const nlohmann::json& message);

  Sender send_;
  std::string origin_;
  bool greeted_ = false;
  std::map<uint32_t, Control> controls_;
  uint32_t lastHandle_ = 0;
};

// The body to send for `message`: its JSON text when a browser takes it;
// for an answer over kMaxMessageBytes, an error answer in its place; for
// an event over it, "" (dropped, with a line on stderr).
std::string BodyForBrowser(const nlohmann::json& message);

#endif  // SENDWELL_BRIDGE_BRIDGE_SESSION_H_
