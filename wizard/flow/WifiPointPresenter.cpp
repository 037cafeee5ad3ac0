/*
 * Runs the Wi-Fi access point page. On show, a worker reads the stored name and password into a
 * shared buffer, which the done callback copies into FView before Changed. Next refuses text the
 * register cannot keep, then stores both in WifiParams.
 */
#include "flow/WifiPointPresenter.h"

#include <memory>

#include "core/OrvaneError.h"
#include "core/untController.h"
#include "engine/untDriver.h"
#include "flow/Texts.h"
#include "platform/Utf8Text.h"

using namespace kktlink;

std::optional<TWifiTextFault> WifiTextFault(std::string_view AText, std::size_t AMaxBytes)
{
    // Length is tested first and in bytes, so a text that is both too long and not UTF-8 is
    // reported as too long.
    if (AText.size() > AMaxBytes)
        return TWifiTextFault::wfTooLong;
    if (!platform::IsUtf8(AText))
        return TWifiTextFault::wfNotUtf8;
    return std::nullopt;
}

std::string ReadStoredWifiName(TKassor& ADriver)
{
    return ReadTableString(ADriver, stCommunication, CommunicationRow, cfAccessPoint);
}

namespace {

void CheckWifiText(std::string_view AText, std::size_t AMaxBytes, const char* AWhat)
{
    const auto fault = WifiTextFault(AText, AMaxBytes);
    if (!fault)
        return;
    switch (*fault) {
    case TWifiTextFault::wfTooLong:
        throw EOrvaneError(texts::WifiTextTooLong(AWhat, AMaxBytes));
    case TWifiTextFault::wfNotUtf8:
        throw EOrvaneError(texts::WifiTextNotUtf8(AWhat));
    }
}

} // namespace

void TWifiPointPresenter::FormShow()
{
    // The worker writes only into this buffer, which both lambdas share, so FView is touched only
    // on the flow's thread.
    auto read = std::make_shared<TWifiPointView>();
    TKassor& driver = Host().Driver();
    Host().RunTask(
        [read, &driver] {
            TDriverDisconnect disconnect(driver);
            read->Name = ReadStoredWifiName(driver);
            read->Password = ReadTableString(driver, stCommunication, CommunicationRow, cfAccessPointPassword);
        },
        [this, read](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            FView = *read;
            Changed();
        });
}

void TWifiPointPresenter::Next()
{
    CheckWifiText(FView.Name, MaxWifiNameBytes, texts::WifiNameWhat);
    CheckWifiText(FView.Password, MaxWifiPasswordBytes, texts::WifiPasswordWhat);
    // Reached only when both checks passed, so a refused text leaves WifiParams unchanged.
    auto& p = Host().Controller().WifiParams;
    p.PointName = FView.Name;
    p.PointPassword = FView.Password;
}
