#pragma once

#include <string>
#include <string_view>

// UTF-8 text as UTF-16 units, portable: positions and lengths that the register's own tools count
// in UTF-16 units are counted on this. Pure function.
namespace platform {

// A byte that does not start a UTF-8 sequence, and a sequence cut short by the text's end or broken
// by a byte that does not continue it, each become one replacement character (U+FFFD); a broken
// sequence ends before the byte that broke it.
std::u16string Utf8ToUtf16(std::string_view AText);

} // namespace platform
