// sendwell-bridge --doctor: for each browser, whether it can start this
// bridge and, when not, why and what to do. Looks only; changes nothing.
#ifndef SENDWELL_BRIDGE_DOCTOR_H_
#define SENDWELL_BRIDGE_DOCTOR_H_

#include <ostream>

#include "bridge/browser_install.h"

// Prints a paragraph per browser and a last line naming the browsers that
// are ready. True when at least one is: it is there outside a sandbox and
// one of its manifest folders holds a sound manifest for this bridge.
bool RunDoctor(const InstallEnvironment& env, std::ostream& out);

#endif  // SENDWELL_BRIDGE_DOCTOR_H_
