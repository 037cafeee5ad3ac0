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

TDeviceReport ReadDeviceReport(TKassor& ADriver)
{
    TDriverDisconnect Disconnect(ADriver);
    TDeviceReport Report;
    CheckDriverResult(ADriver, ADriver.GetDeviceMetrics());
    Report.Description = ADriver.UDescription();
    CheckDriverResult(ADriver, ADriver.GetECRStatus());
    Report.Firmware = texts::FirmwareLine(DateText(ADriver.ECRSoftDate()), ADriver.ECRSoftVersion());
    return Report;
}

bool HasWifiModule(TKassor& ADriver)
{
    TDriverDisconnect Disconnect(ADriver);
    return ReadTableInteger(ADriver, kktlink::stCommunication, kktlink::CommunicationRow, kktlink::cfWifiState) !=
           kktlink::wsNoModule;
}

} // namespace

std::vector<TWorkTypeChoice> WorkTypeChoices(TDeviceType AType)
{
    std::vector<TWorkTypeChoice> Choices;
    for (const auto Type : OfferedWorkTypes(AType))
        Choices.push_back({texts::WorkTypeTitle(Type), Type});
    return Choices;
}

void TSelectWorkTypePresenter::OnPageShow()
{
    FView = {};
    Changed();
    auto Report = std::make_shared<TDeviceReport>();
    TKassor& Driver = Host().Driver();
    Host().RunTask([Report, &Driver] { *Report = ReadDeviceReport(Driver); },
                   [this, Report](std::exception_ptr AFailure) {
                       if (AFailure)
                           std::rethrow_exception(AFailure);
                       FView.Firmware = Report->Firmware;
                       FView.Device = texts::DeviceLine(Report->Description,
                                                        Host().Controller().DeviceConnectionParams.SerialNumber);
                       ShowOffers();
                   });
}

void TSelectWorkTypePresenter::ShowOffers()
{
    const auto& C = Host().Controller();
    FView.Choices = WorkTypeChoices(C.DeviceParams.GetDeviceType());
    FView.Explanation = texts::OfferExplanation(C.DeviceParams.GetDeviceType());
    Select(C.WorkType);
    if (!FView.Selected && !FView.Choices.empty())
        FView.Selected = FView.Choices.front().Value;
    Changed();
}

void TSelectWorkTypePresenter::Select(std::optional<TWorkType> AType)
{
    const bool Offered = AType && std::any_of(FView.Choices.begin(), FView.Choices.end(),
                                              [&](const TWorkTypeChoice& AChoice) { return AChoice.Value == *AType; });
    FView.Selected = Offered ? AType : std::nullopt;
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
    const auto Chosen = *FView.Selected;
    if (Chosen != wtWifi) {
        Host().Controller().WorkType = Chosen;
        return;
    }
    auto HasModule = std::make_shared<bool>(false);
    TKassor& Driver = Host().Driver();
    Host().RunTask([HasModule, &Driver] { *HasModule = HasWifiModule(Driver); },
                   [this, HasModule](std::exception_ptr AFailure) {
                       if (AFailure)
                           std::rethrow_exception(AFailure);
                       if (!*HasModule)
                           throw EOrvaneError(texts::NoWifiModule);
                       Host().Controller().WorkType = wtWifi;
                   });
}
