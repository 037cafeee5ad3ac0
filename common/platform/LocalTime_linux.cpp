#include "platform/LocalTime.h"

#include <chrono>
#include <ctime>

namespace platform {

TLocalDateTime LocalNow()
{
    using namespace std::chrono;
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    ::localtime_r(&Now, &Local);
    TLocalDateTime Result;
    Result.Date = year{Local.tm_year + 1900} / month{static_cast<unsigned>(Local.tm_mon + 1)} /
                  day{static_cast<unsigned>(Local.tm_mday)};
    Result.Time = hh_mm_ss<seconds>{hours{Local.tm_hour} + minutes{Local.tm_min} + seconds{Local.tm_sec}};
    return Result;
}

TLocalTimeStamp LocalTimeStamp()
{
    using namespace std::chrono;
    const auto Now = system_clock::now();
    const std::time_t Seconds = system_clock::to_time_t(Now);
    auto Milliseconds = duration_cast<milliseconds>(Now.time_since_epoch()).count() % 1000;
    if (Milliseconds < 0)
        Milliseconds += 1000;
    std::tm Local{};
    ::localtime_r(&Seconds, &Local);
    return {Local.tm_year + 1900,
            static_cast<unsigned>(Local.tm_mon + 1),
            static_cast<unsigned>(Local.tm_mday),
            static_cast<unsigned>(Local.tm_hour),
            static_cast<unsigned>(Local.tm_min),
            static_cast<unsigned>(Local.tm_sec),
            static_cast<unsigned>(Milliseconds)};
}

} // namespace platform
