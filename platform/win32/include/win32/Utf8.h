#pragma once

// Wide text (UTF-32 wchar_t) and UTF-8, for the places where the layer meets
// Linux: file names, font names, X window titles, the framework's narrow
// strings. What is not text either way (a surrogate or a value past U+10FFFF
// in wide text; a stray, truncated or overlong sequence in UTF-8) becomes
// U+FFFD, so that neither side is ever handed a malformed string.

#include <string>
#include <string_view>

namespace win32 {

void AppendUtf8(std::string& out, char32_t c);
std::string ToUtf8(std::wstring_view text);
// One U+FFFD for each byte that does not start a whole sequence.
std::wstring FromUtf8(std::string_view utf8);

} // namespace win32
