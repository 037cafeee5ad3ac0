#pragma once

#include <exception>
#include <string>
#include <system_error>

// The text of an error code or of an exception as it goes into a log line or a message: UTF-8,
// whole, in the language of the system. Any thread.
//
// On Windows the C++ library takes the system's messages in the ANSI code page, which is not our
// UTF-8; the system's own codes (Windows and Winsock errors, which is what asio reports) are
// therefore asked of the system again, as UTF-16. Elsewhere the library's text is already right.
namespace platform {

std::string ErrorText(const std::error_code& AError);

// AError.what(); for a std::system_error, with its code's message replaced by ErrorText's.
std::string ExceptionText(const std::exception& AError);

} // namespace platform
