/*
 * Takes local time from GetLocalTime, which already carries milliseconds, and builds the
 * date-and-time value from the same reading, so both functions report the same fields.
 */
#include "platform/LocalTime.h"

#include <windows.h>

namespace platform {

namespace {

TLocalTimeStamp StampOf(const SYSTEMTIME& ATime)
{
    return {ATime.wYear, ATime.wMonth, ATime.wDay, ATime.wHour, ATime.wMinute, ATime.wSecond, ATime.wMilliseconds};
}

} // namespace

TLocalDateTime LocalNow()
{
    using namespace std::chrono;
    const TLocalTimeStamp Now = LocalTimeStamp();
    TLocalDateTime Result;
    Result.Date = year{Now.Year} / month{Now.Month} / day{Now.Day};
    Result.Time = hh_mm_ss<seconds>{hours{Now.Hour} + minutes{Now.Minute} + seconds{Now.Second}};
    return Result;
}

TLocalTimeStamp LocalTimeStamp()
{
    SYSTEMTIME Now{};
    GetLocalTime(&Now);
    return StampOf(Now);
}

} // namespace platform
