#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

// What the fiscal driver binding delegates to: the driver of this platform, reached by member
// name as an automation object is (properties got and put by name, methods invoked by name).

using TKassorDate = std::chrono::year_month_day;
using TKassorTime = std::chrono::hh_mm_ss<std::chrono::seconds>;
using TKassorValue = std::variant<std::int32_t, bool, std::string, TKassorDate, TKassorTime>;

class IKassorBackend {
public:
    virtual ~IKassorBackend() = default;

    // An unknown name, a value of the wrong type or a write to a read-only property raises
    // EOrvaneError, as a failing automation call does.
    virtual TKassorValue GetProperty(std::string_view AName) = 0;
    virtual void SetProperty(std::string_view AName, const TKassorValue& AValue) = 0;
    // The method's result: 0 or a driver error code (its text then in ResultCodeDescription).
    virtual std::int32_t Invoke(std::string_view AMethod) = 0;
};

// The driver installed on this machine. Raises EOrvaneError when no driver is installed.
std::unique_ptr<IKassorBackend> CreateKassorBackend();
