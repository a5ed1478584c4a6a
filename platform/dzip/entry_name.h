// Names of items and entries: what the caller's item specification names,
// what an added file is called inside the archive, and which stored names
// are safe to create in a destination folder (IsBareFileName).
#ifndef SENDWELL_PLATFORM_DZIP_ENTRY_NAME_H_
#define SENDWELL_PLATFORM_DZIP_ENTRY_NAME_H_

#include <string>
#include <string_view>

namespace dzip {

// The item specification without one enclosing pair of double quotes; the
// text is otherwise kept as it is.
std::string UnquoteItemSpec(std::string_view spec);

// The part after the last '/' or '\' (both cut, as password derivation
// does); empty when the path ends in a separator.
std::string BareFileName(std::string_view path);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ENTRY_NAME_H_
