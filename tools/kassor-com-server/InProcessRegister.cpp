/*
 * Opens links to the process's one register and passes their requests to the kkt-emulator model
 * under a single lock. Each link keeps the boot count it was opened at. A command whose outcome
 * reports a reboot raises that count, so every older link fails with lrBroken from then on, and
 * callers must Open again once the model stops rebooting. A command named in the environment as
 * failing gets its configured result without reaching the model.
 */
#include "InProcessRegister.h"

#include <memory>
#include <utility>

#include "TestDriverSettings.h"

namespace {

class TInProcessLink final : public IKassorLink {
public:
    // ABoot is never updated inside the link, so once the register restarts this link stays broken
    // for good.
    TInProcessLink(TInProcessRegister& ARegister, std::uint64_t ABoot) : FRegister(ARegister), FBoot(ABoot) {}

    // The register answers at once, so the timeout never runs out.
    TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint32_t) override
    {
        return FRegister.Exchange(ARequest, FBoot);
    }

private:
    TInProcessRegister& FRegister;
    std::uint64_t FBoot;
};

} // namespace

// Reads the no-Wi-Fi setting anew on every call and hands back the same plan object, so a change
// to the environment shows at the model's next read.
const kktemu::TFaultPlan& TInProcessRegister::TSettingFaults::Current()
{
    FPlan.NoWifiModule = testdriver::NoWifiModule();
    return FPlan;
}

TInProcessRegister::TInProcessRegister(kktemu::TRegisterSettings ASettings) : FModel(std::move(ASettings), &FFaults)
{
}

TLinkOpenResult TInProcessRegister::Open()
{
    const std::lock_guard lock(FLock);
    TLinkOpenResult result;
    // Offline is checked before a restart; both refuse with lrCannotConnect, and only the text
    // differs.
    if (testdriver::RegisterOffline()) {
        result.Code = lrCannotConnect;
        result.Description = "Нет связи: ККТ выключена";
        return result;
    }
    if (FModel.Rebooting()) {
        result.Code = lrCannotConnect;
        result.Description = "Нет связи: ККТ перезагружается";
        return result;
    }
    // The link captures the current boot count, so a reboot before its first exchange already
    // breaks it.
    result.Link = std::make_unique<TInProcessLink>(*this, FBoot);
    return result;
}

TLinkAnswer TInProcessRegister::Exchange(const kktlink::TFrame& ARequest, std::uint64_t ALinkBoot)
{
    const std::lock_guard lock(FLock);
    // Example: a link opened at boot 0 works until some command's outcome sets Reboot; FBoot
    // becomes 1, and this link's 0 no longer matches.
    if (ALinkBoot != FBoot || FModel.Rebooting())
        return TLinkAnswer::Failure(lrBroken, "Нет связи: соединение разорвано");
    const auto failure = testdriver::FailingCommand();
    // The model never executes a command picked by VANTREL_TEST_DRIVER_FAIL, so the model's state
    // is left as it was.
    auto outcome = failure && static_cast<std::uint16_t>(failure->Command) == ARequest.Command
                       ? kktemu::TRegisterModel::Failure(failure->Result)
                       : FModel.Execute(ARequest);
    // The command that reboots is still answered below; only later exchanges on links of the old
    // boot fail.
    if (outcome.Reboot)
        ++FBoot;
    TLinkAnswer answer;
    answer.Frame = kktlink::MakeAnswer(ARequest, outcome.Result, std::move(outcome.Payload));
    return answer;
}

TInProcessRegister& TestRegister()
{
    // A function-local static, built with default settings on the first call; C++ makes that first
    // initialisation thread-safe.
    static TInProcessRegister Register{kktemu::TRegisterSettings{}};
    return Register;
}
