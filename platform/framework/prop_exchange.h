// Persistent state of a control as named values.
//
// IPersistStreamInit::Save runs the control's DoPropExchange with a saving
// exchange and serialises what it put; Load parses the saved text and runs
// DoPropExchange with a loading exchange. Values a control does not
// exchange are neither saved nor restored.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_PROP_EXCHANGE_H_
#define SENDWELL_PLATFORM_FRAMEWORK_PROP_EXCHANGE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/com/types.h"

class CPropExchange {
 public:
  explicit CPropExchange(BOOL loading) : loading_(loading) {}
  BOOL IsLoading() const { return loading_; }
  uint32_t GetVersion() const { return version_; }
  void SetVersion(uint32_t version) { version_ = version; }

  std::string Serialize() const;
  // False when `state` is not saved state of this framework.
  bool Parse(const std::string& state);

  void Put(const std::string& name, const std::string& value) { values_[name] = value; }
  std::optional<std::string> Get(const std::string& name) const;

 private:
  BOOL loading_;
  uint32_t version_ = 0;
  std::map<std::string, std::string> values_;
};

// Exchanges a 32-bit value; loading takes `defaultValue` when it is missing.
BOOL PX_ULong(CPropExchange* pPX, const std::string& name, uint32_t& value, uint32_t defaultValue);
BOOL PX_Long(CPropExchange* pPX, const std::string& name, int32_t& value, int32_t defaultValue);

#endif  // SENDWELL_PLATFORM_FRAMEWORK_PROP_EXCHANGE_H_
