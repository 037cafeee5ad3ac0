#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>

#include "CommandProcessor.h"
#include "FaultControl.h"
#include "LinkSession.h"
#include "RegisterModel.h"
#include "platform/FileDescriptor.h"

// The register's serial line: a pseudo-terminal whose other end the driver opens as COM<n>.
// The port is registered in a serial folder as kktlink/SerialRegistry.h says. The register hears only
// what the driver sends at the register's own line speed (the speed the driver set on its end;
// the fault --answer-speed puts another in its place), and nothing while it restarts. The line
// stays through every restart; when the register drops it, the driver's end hangs up and a new
// terminal takes the COM number.
namespace kktemu {

// Line speeds a register can use: 2400, 4800, ... 921600 bit/s.
bool IsLineSpeed(std::uint32_t ABaudrate);

class TPtySerialPort final : public ILinkHost {
public:
    // AOnReboot: the line carried RebootKKT.
    TPtySerialPort(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel, TFaultControl& AFaults,
                   int AComNumber, std::uint32_t ABaudrate, std::string AFolder, std::function<void()> AOnReboot);
    ~TPtySerialPort() override;
    TPtySerialPort(const TPtySerialPort&) = delete;
    TPtySerialPort& operator=(const TPtySerialPort&) = delete;

    // Creates the terminal and registers it; throws std::system_error on failure.
    void Start();
    // Closes the line and removes its registration.
    void Stop();

    const std::string& DevicePath() const { return FDevicePath; }
    const std::string& LinkPath() const { return FLinkPath; }

    TCommandProcessor& Processor() override { return FProcessor; }
    bool Hears() override;
    // The line drops: it hangs up and comes back as a new terminal under the same COM number.
    void Forget(ILinkSession& ASession) override;
    void BeginReboot(ILinkSession&) override { FOnReboot(); }
    bool LinkEndsWithReboot() const override { return false; }

private:
    // Creates a terminal, registers it in place of any earlier one and starts serving it.
    void OpenLine();

    asio::io_context& FIo;
    TCommandProcessor& FProcessor;
    TRegisterModel& FModel;
    TFaultControl& FFaults;
    std::function<void()> FOnReboot;
    int FComNumber;
    std::uint32_t FBaudrate;
    std::string FFolder;
    std::string FDevicePath;
    std::string FLinkPath;
    std::string FLinkTarget;
    platform::TFileDescriptor FMaster;
    platform::TFileDescriptor FSlave; // kept open so that the line stays up while no driver has it open
    std::shared_ptr<ILinkSession> FSession;
};

} // namespace kktemu
