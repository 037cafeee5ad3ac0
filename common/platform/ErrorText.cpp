#include "platform/ErrorText.h"

namespace platform {

// A system_error's what() is its own text, ": " and the code's message; only that last part is
// taken again from the system.
std::string ExceptionText(const std::exception& AError)
{
    const std::string what = AError.what();
    const auto* systemError = dynamic_cast<const std::system_error*>(&AError);
    if (!systemError)
        return what;
    const std::string libraryText = systemError->code().message();
    if (libraryText.empty() || !what.ends_with(libraryText))
        return what;
    return what.substr(0, what.size() - libraryText.size()) + ErrorText(systemError->code());
}

} // namespace platform
