// Decoding of application/x-www-form-urlencoded bodies, as the control's
// download request and browsers send them.
//
// '+' is a blank and %XX a byte; a '%' not followed by two hex digits
// stays as it is, so an old client's unencoded value survives unless it
// holds '&', '=' or '+'. Pure functions, any thread.
#ifndef SENDWELL_SERVER_FORM_DECODER_H_
#define SENDWELL_SERVER_FORM_DECODER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sendwell_server {

// Name and value of each field, decoded, in the order sent. A field
// without '=' has an empty value; empty fields ("a=1&&b=2") are skipped.
using FormFields = std::vector<std::pair<std::string, std::string>>;

FormFields DecodeForm(std::string_view body);

std::string DecodeFormComponent(std::string_view text);

// The value of the first field called `name`, ASCII case ignored (the old
// service's scripts read fields that way), or nothing.
std::optional<std::string> FormValue(const FormFields& fields, std::string_view name);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_FORM_DECODER_H_
