#include "platform/ErrorText.h"

namespace platform {

// The C library's messages come in the locale's charset, which is the one our text is kept in.
std::string ErrorText(const std::error_code& AError)
{
    return AError.message();
}

} // namespace platform
