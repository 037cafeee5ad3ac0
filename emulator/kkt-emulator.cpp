// kkt-emulator: an emulated cash register for the fiscal driver's emulator backend.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <asio.hpp>

#include "Announcer.h"
#include "CommandJournal.h"
#include "CommandProcessor.h"
#include "EmulatorOptions.h"
#include "PtySerialPort.h"
#include "RegisterModel.h"
#include "TcpServer.h"

namespace {

// Written whole under a temporary name and renamed, so that a reader never sees half a number.
void WritePortFile(const std::string& AFileName, unsigned APort)
{
    const auto temp = AFileName + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << APort << '\n';
        if (!out)
            throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::rename(temp, AFileName);
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const auto options = kktemu::ParseEmulatorOptions(argc, argv, exitCode);
    if (!options)
        return exitCode;

    try {
        std::unique_ptr<kktemu::TCommandJournal> journal;
        if (!options->JournalFile.empty())
            journal = std::make_unique<kktemu::TCommandJournal>(options->JournalFile);

        kktemu::TRegisterModel model(options->Register);
        kktemu::TCommandProcessor processor(model, options->Faults, journal.get());

        asio::io_context io;
        const auto& id = model.Identity();
        std::printf("kkt-emulator: %s register %s\n", std::string(kktemu::FamilyName(id.Family)).c_str(),
                    id.SerialNumber.c_str());

        std::unique_ptr<kktemu::TPtySerialPort> serial;
        if (options->ComNumber) {
            serial = std::make_unique<kktemu::TPtySerialPort>(io, processor, model, *options->ComNumber,
                                                              options->Baudrate, options->SerialFolder);
            serial->Start();
            std::printf("kkt-emulator: serial line COM%d at %u bit/s: %s -> %s\n", *options->ComNumber,
                        options->Baudrate, serial->LinkPath().c_str(), serial->DevicePath().c_str());
        }

        std::unique_ptr<kktemu::TTcpServer> server;
        if (!options->NoTcp) {
            const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options->Address), options->Port);
            server = std::make_unique<kktemu::TTcpServer>(io, processor, model, endpoint);
            server->Start();
            const auto bound = server->LocalEndpoint();
            std::printf("kkt-emulator: listening on %s:%u\n", bound.address().to_string().c_str(),
                        static_cast<unsigned>(bound.port()));
        }
        std::fflush(stdout);

        std::unique_ptr<kktemu::TAnnouncer> announcer;
        if (!options->AnnounceTo.empty()) {
            const asio::ip::udp::endpoint destination(asio::ip::make_address(options->AnnounceTo), options->AnnouncePort);
            announcer = std::make_unique<kktemu::TAnnouncer>(io, model, destination, options->AnnounceIntervalMs, [&] {
                const auto bound = server->LocalEndpoint();
                auto address = options->AnnounceAddress;
                if (address.empty())
                    address = bound.address().is_unspecified() ? "127.0.0.1" : bound.address().to_string();
                return std::make_pair(address, bound.port());
            });
            announcer->Start();
        }

        asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const asio::error_code&, int) {
            if (server)
                server->Stop();
            if (serial)
                serial->Stop();
            if (announcer)
                announcer->Stop();
            io.stop();
        });

        // Last, so that a caller who waits for this file finds every link ready.
        if (!options->PortFile.empty())
            WritePortFile(options->PortFile, server ? server->LocalEndpoint().port() : 0);

        io.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kkt-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
