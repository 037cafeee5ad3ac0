/*
 * Shows the register's description and firmware, read on a task when the page is shown, then lists
 * the work types offered for its device type with the controller's current work type preselected.
 * Next stores the chosen type in the controller. For Wi-Fi it first checks on another task that
 * the register has a Wi-Fi module, raising an error when not, so WorkType becomes wtWifi only for
 * a register with a module.
 */
#include "flow/SelectWorkTypePresenter.h"

#include <algorithm>
#include <memory>

#include "core/Abort.h"
#include "core/OrvaneError.h"
#include "engine/untDriver.h"
#include "flow/Texts.h"

namespace {

// What the page shows of the register, read off the flow's thread.
struct TDeviceReport {
    std::string Description;
    std::string Firmware;
};

// The description is taken after GetDeviceMetrics and the firmware after GetECRStatus, each call's
// result passed to CheckDriverResult first.
TDeviceReport ReadDeviceReport(TKassor& ADriver)
{
    TDriverDisconnect disconnect(ADriver);
    TDeviceReport report;
    CheckDriverResult(ADriver, ADriver.GetDeviceMetrics());
    report.Description = ADriver.UDescription();
    CheckDriverResult(ADriver, ADriver.GetECRStatus());
    report.Firmware = texts::FirmwareLine(DateText(ADriver.ECRSoftDate()), ADriver.ECRSoftVersion());
    return report;
}

bool HasWifiModule(TKassor& ADriver)
{
    TDriverDisconnect disconnect(ADriver);
    // Any Wi-Fi state other than wsNoModule counts as a module present.
    return ReadTableInteger(ADriver, kktlink::stCommunication, kktlink::CommunicationRow, kktlink::cfWifiState) !=
           kktlink::wsNoModule;
}

} // namespace

// Rows follow OfferedWorkTypes for the type, in its order; an empty offer gives an empty list.
std::vector<TWorkTypeChoice> WorkTypeChoices(TDeviceType AType)
{
    std::vector<TWorkTypeChoice> choices;
    for (const auto type : OfferedWorkTypes(AType))
        choices.push_back({WorkTypeTitle(type), type});
    return choices;
}

void TSelectWorkTypePresenter::OnPageShow()
{
    // The view is cleared before the read, so no earlier device or choices show while the task
    // runs.
    FView = {};
    Changed();
    // The report is shared between the work, which fills it off the flow's thread, and the done
    // callback, which reads it.
    auto report = std::make_shared<TDeviceReport>();
    TKassor& driver = Host().Driver();
    Host().RunTask([report, &driver] { *report = ReadDeviceReport(driver); },
                   [this, report](std::exception_ptr AFailure) {
                       if (AFailure)
                           std::rethrow_exception(AFailure);
                       FView.Firmware = report->Firmware;
                       // The serial number comes from the controller's connection params, which
                       // the search page copied in after identifying the register.
                       FView.Device = texts::DeviceLine(report->Description,
                                                        Host().Controller().DeviceConnectionParams.SerialNumber);
                       ShowOffers();
                   });
}

void TSelectWorkTypePresenter::ShowOffers()
{
    const auto& c = Host().Controller();
    FView.Choices = WorkTypeChoices(c.DeviceParams.GetDeviceType());
    FView.Explanation = texts::OfferExplanation(c.DeviceParams.GetDeviceType());
    Select(c.WorkType);
    // With no types offered nothing is selected, and Next then aborts.
    if (!FView.Selected && !FView.Choices.empty())
        FView.Selected = FView.Choices.front().Value;
    Changed();
}

void TSelectWorkTypePresenter::Select(std::optional<TWorkType> AType)
{
    // A type not among the choices, or none, clears the selection.
    const bool offered = AType && std::any_of(FView.Choices.begin(), FView.Choices.end(),
                                              [&](const TWorkTypeChoice& AChoice) { return AChoice.Value == *AType; });
    FView.Selected = offered ? AType : std::nullopt;
    Changed();
}

void TSelectWorkTypePresenter::Activate()
{
    Host().Next();
}

void TSelectWorkTypePresenter::Next()
{
    if (!FView.Selected)
        Abort();
    const auto chosen = *FView.Selected;
    // Any type but Wi-Fi is stored at once without asking the register.
    if (chosen != wtWifi) {
        Host().Controller().WorkType = chosen;
        return;
    }
    auto hasModule = std::make_shared<bool>(false);
    TKassor& driver = Host().Driver();
    // WorkType is set only after the check finds a module; a failed read or a missing module
    // raises and leaves it as it was.
    Host().RunTask([hasModule, &driver] { *hasModule = HasWifiModule(driver); },
                   [this, hasModule](std::exception_ptr AFailure) {
                       if (AFailure)
                           std::rethrow_exception(AFailure);
                       if (!*hasModule)
                           throw EOrvaneError(texts::NoWifiModule);
                       Host().Controller().WorkType = wtWifi;
                   });
}
