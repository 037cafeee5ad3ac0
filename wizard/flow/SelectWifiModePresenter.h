#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flow/StepPresenter.h"

// The Wi-Fi mode page: the module's four modes, the register's current one selected (read each
// time the page is shown); the choice decides the next page.

struct TWifiModeChoice {
    std::string Title;
    std::int32_t Mode = 0;
};

struct TSelectWifiModeView {
    std::vector<TWifiModeChoice> Choices;
    std::optional<std::int32_t> Selected;
};

// The modes in the order the page lists them.
std::vector<TWifiModeChoice> WifiModeChoices();

// The Wi-Fi mode the register holds, as the page reads it (the caller connects and disconnects).
std::int32_t ReadStoredWifiMode(TKassor& ADriver);

class TSelectWifiModePresenter final : public TStepPresenter {
public:
    using TStepPresenter::TStepPresenter;

    const TSelectWifiModeView& View() const { return FView; }

    void OnPageShow() override;
    void Next() override;

    // The modes, ACurrent selected when it is one of them, else the first.
    void ShowModes(std::int32_t ACurrent);
    void Select(std::optional<std::int32_t> AMode);
    // A double click on a row: as Next.
    void Activate();

private:
    TSelectWifiModeView FView;
};
