// TEMPORARY STUB (lead, uncommitted): replaced by helper admin's file.
#ifndef SENDWELL_BRIDGE_ORIGIN_POLICY_H_
#define SENDWELL_BRIDGE_ORIGIN_POLICY_H_
#include <string_view>
bool IsEligibleOrigin(std::string_view origin);
bool MayUseControl(std::string_view origin);
bool IsControlProgId(std::string_view progid);
#endif
