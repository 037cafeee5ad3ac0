#pragma once

#include <cstdint>
#include <mutex>

#include "FaultPlan.h"
#include "RegisterModel.h"
#include "driver/KassorLink.h"

// The one register of the test driver's process: kkt-emulator's register model, which every driver
// object of the process reaches whatever its link properties say, as if all of them were wired to
// it. Any thread: exchanges with it take turns.
class TInProcessRegister {
public:
    explicit TInProcessRegister(kktemu::TRegisterSettings ASettings);

    // A link to the register; none while it restarts. A link opened before a restart is broken.
    TLinkOpenResult Open();
    TLinkAnswer Exchange(const kktlink::TFrame& ARequest, std::uint64_t ALinkBoot);

private:
    // The faults the test driver's settings ask for, read again at each command.
    class TSettingFaults final : public kktemu::IFaultSource {
    public:
        const kktemu::TFaultPlan& Current() override;

    private:
        kktemu::TFaultPlan FPlan;
    };

    std::mutex FLock;
    TSettingFaults FFaults;
    kktemu::TRegisterModel FModel;
    std::uint64_t FBoot = 0; // counts the restarts
};

// The process's register, made on first use.
TInProcessRegister& TestRegister();
