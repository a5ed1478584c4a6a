#include "bridge/origin_policy.h"
bool IsEligibleOrigin(std::string_view origin) { return origin.starts_with("http"); }
bool MayUseControl(std::string_view origin) { return IsEligibleOrigin(origin); }
bool IsControlProgId(std::string_view progid) { return progid == "SENDWELL.SendwellCtrl.2"; }
