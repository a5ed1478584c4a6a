// The passwords of the inner archives.
//
// Every document travels in its own inner archive, encrypted with a
// password derived from the document's file name alone, so that the service
// can derive it again from the name it stores. The derivation is fixed: a
// changed letter order or step would make every stored archive unreadable.
#ifndef SENDWELL_SRC_UPLOAD_DERIVE_PASSWORD_H_
#define SENDWELL_SRC_UPLOAD_DERIVE_PASSWORD_H_

#include <cstddef>
#include <string_view>

constexpr size_t kDerivedPasswordLength = 17;

// Writes the 17-letter password for `name` and a NUL into `out`, which has
// room for at least kDerivedPasswordLength + 1 characters. Only the part of
// `name` after its last '/' or '\' counts, without leading and trailing
// blanks and double quotes; ASCII letters count without regard to case. A
// name that is empty after that gives the empty password, which no archive
// accepts.
void DerivePassword(std::string_view name, char* out);

// The module's fixed password: the listing default and the fallback when a
// derived password is refused.
extern const char kBuiltInPassword[];

#endif  // SENDWELL_SRC_UPLOAD_DERIVE_PASSWORD_H_
