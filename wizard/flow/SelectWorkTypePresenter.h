#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/untController.h"
#include "flow/StepPresenter.h"

// The work type page: the register's description and firmware as it reports them, the interfaces
// its family can be set up for, and on Next the chosen one (Wi-Fi only when the register has a
// Wi-Fi module).

struct TWorkTypeChoice {
    std::string Title;
    TWorkType Value = wtUnknown;
};

struct TSelectWorkTypeView {
    std::string Device;
    std::string Firmware;
    std::vector<TWorkTypeChoice> Choices;
    std::optional<TWorkType> Selected;
    std::string Explanation;
};

// The rows the page lists for a register of AType, in order.
std::vector<TWorkTypeChoice> WorkTypeChoices(TDeviceType AType);

class TSelectWorkTypePresenter final : public TStepPresenter {
public:
    using TStepPresenter::TStepPresenter;

    const TSelectWorkTypeView& View() const { return FView; }

    void OnPageShow() override;
    void Next() override;

    // The interfaces of the run's register, the controller's work type selected when offered, else
    // the first.
    void ShowOffers();
    void Select(std::optional<TWorkType> AType);
    // A double click on a row: as Next.
    void Activate();

private:
    TSelectWorkTypeView FView;
};
