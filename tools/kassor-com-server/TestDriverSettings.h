#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kktlink/LinkProtocol.h"

// What the checks may change about the test driver in their own process, through environment
// variables read each time they matter (so a check can change them between its steps):
//   VANTREL_TEST_DRIVER_VERSION=4.13.0.593  the version the driver reports (major.minor.release.build),
//                                          read when a driver object is created
//   VANTREL_TEST_DRIVER_FAIL=RebootKKT=14   the register answers that command with that result code
//   VANTREL_TEST_DRIVER_OFFLINE=1           the register cannot be reached: no link opens
//   VANTREL_TEST_DRIVER_NO_WIFI=1           the register has no Wi-Fi module
// Any thread.
namespace testdriver {

struct TVersion {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    std::int32_t Build = 0;
};

struct TCommandFailure {
    kktlink::TCommand Command{};
    std::int32_t Result = 0;
};

// None when the variable is not set or does not hold four numbers.
std::optional<TVersion> ReportedVersion();
// None when the variable is not set or names no command of the link protocol.
std::optional<TCommandFailure> FailingCommand();
bool RegisterOffline();
bool NoWifiModule();

} // namespace testdriver
