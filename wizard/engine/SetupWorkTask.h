#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "core/SearchDevice.Types.h"
#include "engine/SetupEnvironment.h"
#include "engine/WorkThread.h"
#include "core/untController.h"

// The background task that applies the engineer's choices to the register: writes its settings,
// reboots it, waits for it (and for the PC's USB network adapter) to come back, gives the PC's
// adapter its address, reconnects over TCP, tests the link and lets the driver keep it.
// DoExecute runs on the task's worker; while it runs it is the only user of Driver() and reads
// the controller, which the pages leave alone meanwhile. Every wait goes through the clock given.
class TSetupWorkTask : public TWorkThread {
public:
    // Where the task's log lines go; the program log's Debug and Error by default.
    enum TLogLevel { llDebug, llError };
    using TLogSink = std::function<void(TLogLevel ALevel, const std::string& AText)>;

    explicit TSetupWorkTask(ISetupEnvironment& AEnvironment, platform::IClock& AClock = platform::Clock());
    ~TSetupWorkTask() override;

    void SetLogSink(TLogSink ASink) { FLog = std::move(ASink); }

protected:
    void DoExecute() override;

private:
    void Run(TOptional<TSearchDeviceRec>& AFound);
    void SetupUsbAdapter();
    void WaitForEthernet(TOptional<TSearchDeviceRec>& AFound);
    // Ends the run for Wi-Fi modes 0 and 3; false for the client modes, which go on.
    bool SetupWifi();
    void LinkTest(const TOptional<TSearchDeviceRec>& AFound);
    void WifiLink();
    void FinishSuccessfully(const std::string& AStatus);

    void FindInterfaceAdapters(std::vector<std::string>& AList);
    TInterfaceParams CurrentInterfaceParams() const;
    void EnumRNDISInterfaces(std::int64_t ATimeLimitMs, std::vector<std::string>& AList);
    TOptional<TSearchDeviceRec> WaitForNetworkDevice(std::int64_t ATimeLimitMs);
    void Pause(std::int64_t AMilliseconds);

    void Status(const std::string& AText, bool ALogged = true);
    void Step() { State().StepProgress(1); }
    void Log(TLogLevel ALevel, const std::string& AText);
    // Points the driver at a register over TCP for the link test.
    void SetTcpLink();

    ISetupEnvironment& FEnvironment;
    platform::IClock& FClock;
    TLogSink FLog;
};
