// The framework's exception base. Failures that a method leaves to the
// automation layer derive from it; COleControl turns them into
// DISP_E_EXCEPTION with their text for the page.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_EXCEPTION_H_
#define SENDWELL_PLATFORM_FRAMEWORK_EXCEPTION_H_

#include <string>

#include "platform/com/types.h"

class CException {
 public:
  virtual ~CException() = default;
  virtual std::string Describe() const = 0;
  virtual HRESULT Code() const { return E_FAIL; }
};

// Raised by a method to report an automation error with its own text.
class COleDispatchException : public CException {
 public:
  COleDispatchException(HRESULT code, std::string description)
      : code_(code), description_(std::move(description)) {}
  std::string Describe() const override { return description_; }
  HRESULT Code() const override { return code_; }

 private:
  HRESULT code_;
  std::string description_;
};

#endif  // SENDWELL_PLATFORM_FRAMEWORK_EXCEPTION_H_
