// Calls on a control by name, as a page makes them: create it from a
// ProgID, look a member up, read or write a property, call a method,
// connect its events. Shared by the script host and the browser bridge, so
// a page sees the same results and the same texts whichever carries it.
//
// Each returns false on failure with `error` filled: the HRESULT a page
// receives and a text naming what failed and why. A `control` that is
// nullptr or released fails with E_UNEXPECTED ("the control has been
// released"). Values passed in are cleared, whatever the outcome. UI thread
// only.
#ifndef SENDWELL_HOST_CONTROL_CALLS_H_
#define SENDWELL_HOST_CONTROL_CALLS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/error_text.h"
#include "host/event_sink.h"
#include "host/scripted_control.h"

// Failures to find a class name how to register the module.
bool CreateControl(std::string_view progid, std::unique_ptr<ScriptedControl>* control,
                   ErrorText* error);

// `control` itself when it is alive, else nullptr with the failure set.
ScriptedControl* LiveControl(ScriptedControl* control, ErrorText* error);

enum class Lookup { kFound, kUnknown, kFailed };
// kUnknown (DISP_E_UNKNOWNNAME) when the control has no such member.
Lookup LookUpMember(ScriptedControl* control, std::string_view name, MemberInfo* member,
                    ErrorText* error);

bool GetProperty(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* value,
                 ErrorText* error);
bool PutProperty(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* value,
                 ErrorText* error);
// Appends "; NAME takes TYPE" to a failure to convert a value for the
// property, when the type information says what it takes.
void AddTheTypeTaken(ScriptedControl* control, DISPID dispid, std::string_view name,
                     ErrorText* error);
// `args` last first, as automation passes them.
bool CallMethod(ScriptedControl* control, DISPID dispid, std::string_view name, VARIANT* args,
                uint32_t count, VARIANT* result, ErrorText* error);

// Finds the event called `name`; with a `receiver`, also makes sure the
// control's events reach it (the first receiver connected stays).
bool FindEvent(ScriptedControl* control, std::string_view name, DISPID* dispid, ErrorText* error);
bool ConnectEvents(ScriptedControl* control, EventSink::Receiver receiver, ErrorText* error);

// What the control calls itself in a failure's text.
std::string ControlName(ScriptedControl* control);

#endif  // SENDWELL_HOST_CONTROL_CALLS_H_
