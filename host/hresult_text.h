// HRESULTs as the host prints them to a page writer: the number, as tools
// print it, followed by what it means when the host knows the code.
#ifndef SENDWELL_HOST_HRESULT_TEXT_H_
#define SENDWELL_HOST_HRESULT_TEXT_H_

#include <string>

#include "platform/com/types.h"

// "0x80020005 (type mismatch)", or "0x80041234" for a code without a name.
std::string DescribeHResult(HRESULT hr);

#endif  // SENDWELL_HOST_HRESULT_TEXT_H_
