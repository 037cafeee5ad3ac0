#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/SearchDevice.Types.h"
#include "core/untController.h"
#include "driver/KassorLib_TLB.h"
#include "engine/SetupEnvironment.h"
#include "engine/WorkThread.h"
#include "platform/Clock.h"

// The background task that applies the engineer's choices to the register: writes its settings,
// reboots it, waits for it (and for the PC's USB network adapter) to come back, gives the PC's
// adapter its address, reconnects over TCP, tests the link and lets the driver keep it.
// It runs on the task's worker, on a copy of the settings it was started with and on the driver it
// was given, whose only user it is while it runs (the pages leave it alone meanwhile). Every wait
// goes through the clock given.
class TSetupWorkTask : public TWorkThread {
public:
    // Where the task's log lines go; the program log's Debug and Error by default.
    enum TLogLevel { llDebug, llError };
    using TLogSink = std::function<void(TLogLevel ALevel, const std::string& AText)>;

    explicit TSetupWorkTask(ISetupEnvironment& AEnvironment, platform::IClock& AClock = platform::Clock());
    ~TSetupWorkTask() override;

    void SetLogSink(TLogSink ASink) { FLog = std::move(ASink); }

    // Starts a run on a new thread with a copy of ASettings, on ADriver (after the previous run has
    // ended).
    void Execute(const TController& ASettings, TKassor& ADriver);

protected:
    void DoExecute() override;
    // The settings and the driver of the next run (a test runs DoExecute on its own thread after it).
    void Prepare(const TController& ASettings, TKassor& ADriver);

private:
    // A run needs its settings and driver: the base's Execute raises std::logic_error here.
    void Execute() override;

    void Run(std::optional<TSearchDeviceRec>& AFound);
    void SetupUsbAdapter();
    void WaitForEthernet(std::optional<TSearchDeviceRec>& AFound);
    // Ends the run for Wi-Fi modes 0 and 3; false for the client modes, which go on.
    bool SetupWifi();
    void LinkTest(const std::optional<TSearchDeviceRec>& AFound);
    void WifiLink();
    void FinishSuccessfully(const std::string& AStatus);

    void FindInterfaceAdapters(std::vector<std::string>& AList);
    TInterfaceParams CurrentInterfaceParams() const;
    void EnumRNDISInterfaces(std::int64_t ATimeLimitMs, std::vector<std::string>& AList);
    std::optional<TSearchDeviceRec> WaitForNetworkDevice(std::int64_t ATimeLimitMs);
    void Pause(std::int64_t AMilliseconds);

    void Status(const std::string& AText, bool ALogged = true);
    void Step() { State().StepProgress(1); }
    void Log(TLogLevel ALevel, const std::string& AText);
    // Points the driver at a register over TCP for the link test.
    void SetTcpLink();

    ISetupEnvironment& FEnvironment;
    TController FSettings;
    TKassor* FDriver = nullptr;
    platform::IClock& FClock;
    TLogSink FLog;
};
