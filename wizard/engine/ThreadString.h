#pragma once

#include <mutex>
#include <string>

// A string that one thread may replace while another reads it: every access takes the lock, a
// reader gets a copy.
class TThreadString {
public:
    std::string Value() const
    {
        std::lock_guard Guard(FLock);
        return FValue;
    }

    void SetValue(const std::string& AValue)
    {
        std::lock_guard Guard(FLock);
        FValue = AValue;
    }

private:
    mutable std::mutex FLock;
    std::string FValue;
};
