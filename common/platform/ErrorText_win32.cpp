#include "platform/ErrorText.h"

#include <string_view>

#include "platform/WideText_win32.h"

namespace platform {

namespace {

// Categories whose values are Windows (and Winsock) error codes and whose messages come from
// FormatMessageA: the C++ library's, and asio's own (told by its name, so that this layer needs
// nothing of asio).
bool HoldsSystemCodes(const std::error_category& ACategory)
{
    return ACategory == std::system_category() || std::string_view(ACategory.name()) == "asio.system";
}

} // namespace

std::string ErrorText(const std::error_code& AError)
{
    if (HoldsSystemCodes(AError.category()))
        return SystemErrorText(static_cast<unsigned long>(AError.value()));
    return AError.message();
}

} // namespace platform
