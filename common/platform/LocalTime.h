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

// The same to the millisecond, as the log's time stamps show it.
struct TLocalTimeStamp {
    int Year = 0;
    unsigned Month = 1;
    unsigned Day = 1;
    unsigned Hour = 0;
    unsigned Minute = 0;
    unsigned Second = 0;
    unsigned Millisecond = 0;
};

TLocalTimeStamp LocalTimeStamp();

} // namespace platform
