#pragma once

#include <string>
#include <variant>

#include <fmt/format.h>

#include "driver/KassorBackend.h"

// A driver value as text with its type, for comparing values in tests and showing them when they
// differ (times have no == and calendar types no << here).
inline std::string KassorValueText(const TKassorValue& AValue)
{
    struct TText {
        std::string operator()(std::int32_t A) const { return fmt::format("int {}", A); }
        std::string operator()(bool A) const { return fmt::format("bool {}", A); }
        std::string operator()(const std::string& A) const { return fmt::format("string \"{}\"", A); }
        std::string operator()(const TKassorDate& A) const
        {
            return fmt::format("date {}-{}-{}", static_cast<int>(A.year()), static_cast<unsigned>(A.month()),
                               static_cast<unsigned>(A.day()));
        }
        std::string operator()(const TKassorTime& A) const { return fmt::format("time {}s", A.to_duration().count()); }
    };
    return std::visit(TText{}, AValue);
}
