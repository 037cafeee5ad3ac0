#pragma once

#include <cstdint>
#include <string>

#include "flow/StepPresenter.h"

// The connect-device page: the instructions, and the driver check each time the page is shown —
// missing or older than the minimum version, the page says so and Next stays disabled.

// A driver version as its four parts.
struct TDriverVersion {
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Release = 0;
    std::uint32_t Build = 0;

    auto operator<=>(const TDriverVersion&) const = default;
};

inline constexpr TDriverVersion MinimumDriverVersion{4, 13, 0, 594};

// "4.13.0.594".
std::string DriverVersionText(const TDriverVersion& AVersion);

struct TConnectDeviceView {
    // The warning under the instructions, red; empty and hidden when the driver is fine.
    std::string Info;
    bool InfoVisible = false;
};

class TConnectDevicePresenter final : public TStepPresenter {
public:
    using TStepPresenter::TStepPresenter;

    const TConnectDeviceView& View() const { return FView; }

    void FormShow() override;

private:
    void Warn(const std::string& AText);

    TConnectDeviceView FView;
};
