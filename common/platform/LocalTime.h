#pragma once

#include <chrono>

namespace platform {

// The wall clock's current local date and time of day (the register's clock is set from it).
// Any thread.
struct TLocalDateTime {
    std::chrono::year_month_day Date;
    std::chrono::hh_mm_ss<std::chrono::seconds> Time{std::chrono::seconds{0}};
};

TLocalDateTime LocalNow();

} // namespace platform
