// Text as the script engine holds it.
//
// Duktape keeps a string as CESU-8: UTF-8 in which a character beyond
// U+FFFF is written as its two UTF-16 surrogates, three bytes each, and a
// lone surrogate is allowed. A script's string is therefore a sequence of
// UTF-16 code units, exactly like a BSTR, and these conversions keep every
// unit. The system speaks UTF-8; text bound for it (paths, titles, output)
// joins surrogate pairs and turns a lone surrogate into U+FFFD.
//
// The encoders write into a caller's buffer and allocate nothing, so a
// binding can size a Duktape buffer, fill it and turn it into a string
// without holding any object that owns memory.
#ifndef SENDWELL_HOST_JS_TEXT_H_
#define SENDWELL_HOST_JS_TEXT_H_

#include <duktape.h>

#include <cstddef>
#include <string>
#include <string_view>

// The code units of a script string. A four-byte sequence (a C string
// pushed as plain UTF-8) becomes a surrogate pair; ill-formed bytes U+FFFD.
std::u16string Utf16FromJs(std::string_view js);
// The same text as UTF-8.
std::string Utf8FromJs(std::string_view js);

// Writes the script form of `units` to `out` (when not null) and returns its
// length in bytes.
size_t EncodeJsFromUtf16(std::u16string_view units, char* out);
// Writes the script form of UTF-8 `text` to `out` (when not null) and
// returns its length; ill-formed bytes become U+FFFD.
size_t EncodeJsFromUtf8(std::string_view text, char* out);

// Push text as a script string. They allocate nothing of their own, so a
// native function may call them with nothing to destroy on its frame.
void PushJsFromUtf8(duk_context* ctx, const char* text, size_t length);
void PushJsFromUtf16(duk_context* ctx, const char16_t* units, size_t length);

#endif  // SENDWELL_HOST_JS_TEXT_H_
