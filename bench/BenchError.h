#pragma once

#include <stdexcept>
#include <string>

// Every failure raised inside socks_bench; what() is the message.
class EBenchError : public std::runtime_error {
public:
    explicit EBenchError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
