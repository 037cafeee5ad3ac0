#include "flow/ConnectDevicePresenter.h"

#include <fmt/format.h>

#include "driver/KassorLib_TLB.h"
#include "flow/Texts.h"

namespace {

// The driver reports signed parts; they are compared as the unsigned numbers they stand for.
std::uint32_t VersionPart(std::int32_t AValue)
{
    return static_cast<std::uint32_t>(AValue);
}

} // namespace

std::string DriverVersionText(const TDriverVersion& AVersion)
{
    return fmt::format("{}.{}.{}.{}", AVersion.Major, AVersion.Minor, AVersion.Release, AVersion.Build);
}

void TConnectDevicePresenter::Warn(const std::string& AText)
{
    FView.Info = AText;
    FView.InfoVisible = true;
    Host().EnableNext(false);
}

void TConnectDevicePresenter::FormShow()
{
    FView = {};
    TKassor* driver = nullptr;
    try {
        driver = &Host().Driver();
    } catch (const std::exception&) {
        // Whatever failed, the engineer needs the driver installed; its own words do not help.
        Warn(texts::DriverMissing(DriverVersionText(MinimumDriverVersion)));
        Host().EnableSettings(false);
        Changed();
        return;
    }
    const TDriverVersion installed{VersionPart(driver->DriverMajorVersion()), VersionPart(driver->DriverMinorVersion()),
                                   VersionPart(driver->DriverRelease()), VersionPart(driver->DriverBuild())};
    if (installed < MinimumDriverVersion)
        Warn(texts::DriverTooOld(DriverVersionText(MinimumDriverVersion)));
    else
        Host().EnableNext(true);
    Changed();
}
