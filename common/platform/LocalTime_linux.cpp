#include "platform/LocalTime.h"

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

} // namespace platform
