// The fixed identities of the module's library, interfaces and classes.
// They are registered and shared with every page that creates the control,
// so they never change.
#ifndef SENDWELL_SRC_RESOURCES_IDENTITIES_H_
#define SENDWELL_SRC_RESOURCES_IDENTITIES_H_

#include "platform/com/types.h"

// Type library SENDWELLLib, version 1.0.
extern const GUID LIBID_SENDWELLLib;
constexpr uint16_t kTypeLibMajor = 1;
constexpr uint16_t kTypeLibMinor = 0;
// Dispatch interface _DSendwell and event interface _DSendwellEvents.
extern const IID DIID__DSendwell;
extern const IID DIID__DSendwellEvents;
// Coclass Sendwell (the control) and its property page.
extern const CLSID CLSID_Sendwell;
extern const CLSID CLSID_SendwellPropPage;

#endif  // SENDWELL_SRC_RESOURCES_IDENTITIES_H_
