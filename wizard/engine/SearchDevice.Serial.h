#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SearchDevice.h"
#include "engine/TaskPool.h"

class TKassor;

// Line speeds and the fiscal driver's baud-rate codes. Stateless.
class TKassorBaudrate {
public:
    // The driver's code of a line speed in bit/s; 6 (115200) for a speed it has no code for.
    static std::int32_t BaudrateToCode(std::int32_t ABaudrate);
    // The line speed of a driver code; 115200 for an unknown code.
    static std::int32_t CodeToBaudrate(std::int32_t ACode);
};

// The device password the wizard gives the driver before it talks to a register.
std::int32_t DevicePassword();

// Searches one serial port: a task on a pool asks the driver, through a driver instance of its
// own, for a register at each of ten line speeds in turn and records the first that gives its
// model and serial number. Threads: the controlling thread starts, stops and frees the engine;
// the task appends to the result list under the engine's lock. Stop and destruction wait for
// every task the engine started, so no task outlives the engine; the wait is bounded by the
// driver exchange under way (about the reply timeout).
class TSearchDeviceSerial final : public TSearchDevice {
public:
    // ATimeout: reply timeout in ms for every exchange.
    TSearchDeviceSerial(std::int32_t AComPortNumber, std::int32_t ATimeout, TTaskPool& APool = TTaskPool::Shared());
    ~TSearchDeviceSerial() override;

    // True when no probe was started or the probe has ended.
    bool Finished() override;
    void Start() override;
    // Cancels the probe and waits for it to end.
    void Stop() override;
    // Cancels the probe without waiting.
    void RequestStop() override;

    std::int32_t ComPortNumber() const { return FComPortNumber; }
    const std::vector<std::int32_t>& Baudrates() const { return FBaudrates; }

private:
    void Probe(TPoolTask& ATask);
    // One attempt at ABaudrate: true when the register gave its serial number.
    bool TryBaudrate(TKassor& ADriver, TPoolTask& ATask, std::int32_t ABaudrate, TSearchDeviceRec& ARecord);

    TTaskPool& FPool;
    std::shared_ptr<TPoolTask> FTask;
    // Tasks of earlier starts that may still be ending: they touch this engine too.
    std::vector<std::shared_ptr<TPoolTask>> FEarlierTasks;
    const std::int32_t FComPortNumber;
    const std::int32_t FTimeout;
    const std::vector<std::int32_t> FBaudrates;
};
