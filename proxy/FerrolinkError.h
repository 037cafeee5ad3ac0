#pragma once

#include <stdexcept>
#include <string>

// Every failure raised inside ferrolink; what() is the message, UTF-8.
class EFerrolinkError : public std::runtime_error {
public:
    explicit EFerrolinkError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
