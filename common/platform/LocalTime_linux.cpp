/*
 * Reads local time through localtime_r, which fills a std::tm owned by the caller instead of a
 * shared static one.
 */
#include "platform/LocalTime.h"

#include <chrono>
#include <ctime>

namespace platform {

TLocalDateTime LocalNow()
{
    using namespace std::chrono;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    TLocalDateTime result;
    // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    result.Date = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                  day{static_cast<unsigned>(local.tm_mday)};
    result.Time = hh_mm_ss<seconds>{hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec}};
    return result;
}

TLocalTimeStamp LocalTimeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps only the milliseconds within the current second; before the epoch %
    // keeps the minus sign, so -250 is turned into 750.
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    if (millis < 0)
        millis += 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return {local.tm_year + 1900,
            static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday),
            static_cast<unsigned>(local.tm_hour),
            static_cast<unsigned>(local.tm_min),
            static_cast<unsigned>(local.tm_sec),
            static_cast<unsigned>(millis)};
}

} // namespace platform
