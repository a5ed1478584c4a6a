// The script side of automation objects: the ActiveXObject constructor and
// the wrapper through which a script reads and writes a control's
// properties and calls its methods by name.
//
// A wrapper is a Proxy over a plain target that holds the control's id in
// the ScriptHost under a hidden key (proxy traps never see hidden keys).
// Reading a name asks the control through GetIDsOfNames, without regard to
// case; the control's type information tells a property, read with
// DISPATCH_PROPERTYGET, from a method, which reads as a function that
// Invokes DISPATCH_METHOD with its arguments last first. Writing a name puts
// the property with DISPATCH_PROPERTYPUT. A name the control does not know
// is a script error that names it; a failing Invoke one that gives the
// HRESULT and, for an exception, its description. attachEvent(name, fn)
// and detachEvent(name, fn) are the host's own: they connect the script to
// the events of the control's source interface. The target's finalizer
// lets the control go, so a control lives exactly as long as the script
// can reach it (or an event handler it attached).
#ifndef SENDWELL_HOST_CONTROL_BINDING_H_
#define SENDWELL_HOST_CONTROL_BINDING_H_

#include <duktape.h>

#include <cstdint>

// Defines ActiveXObject; keeps the shared parts of every wrapper.
void InstallControlBinding(duk_context* ctx);

// Pushes a new wrapper for the host's control `id`.
void PushControl(duk_context* ctx, uint32_t id);

// The control id of the wrapper at `index`, or 0 when the value is not a
// wrapper. Never throws.
uint32_t ControlIdAt(duk_context* ctx, duk_idx_t index);

// The id of a control passed to the host function `function`; a TypeError
// that says so when the argument is not a live control.
uint32_t RequireControlId(duk_context* ctx, duk_idx_t index, const char* function);

#endif  // SENDWELL_HOST_CONTROL_BINDING_H_
