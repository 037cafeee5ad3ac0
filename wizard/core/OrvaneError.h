#pragma once

#include <stdexcept>
#include <string>

// Every failure raised inside orvane; what() is the message, UTF-8.
class EOrvaneError : public std::runtime_error {
public:
    explicit EOrvaneError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
