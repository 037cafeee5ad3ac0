/*
 * Parses a signed 32-bit decimal integer with std::from_chars, also accepting the leading plus
 * sign that from_chars itself refuses.
 */
#include "platform/NumberText.h"

#include <charconv>

namespace platform {

std::optional<std::int32_t> ParseInt32(std::string_view AText)
{
    // from_chars takes a minus sign but no plus sign.
    const bool plus = !AText.empty() && AText.front() == '+';
    if (plus)
        AText.remove_prefix(1);
    // "+-5" is refused here; once the plus was dropped, from_chars would otherwise read it as -5.
    if (AText.empty() || (plus && AText.front() == '-'))
        return std::nullopt;
    std::int32_t value = 0;
    const auto* end = AText.data() + AText.size();
    const auto [ptr, ec] = std::from_chars(AText.data(), end, value);
    // Text out of range sets ec, and text such as "12a" leaves ptr short of the end.
    if (ec != std::errc{} || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace platform
