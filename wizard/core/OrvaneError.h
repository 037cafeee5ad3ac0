#pragma once

#include <stdexcept>
#include <string>

#include "platform/Utf8Text.h"

// Every failure raised inside orvane; what() is the message, UTF-8. Messages often carry text from
// outside (a path, the system's or the driver's words), so the message is made valid here, once,
// for every screen, log and JSON it reaches.
class EOrvaneError : public std::runtime_error {
public:
    explicit EOrvaneError(const std::string& AMessage) : std::runtime_error(platform::ValidUtf8(AMessage)) {}
};
