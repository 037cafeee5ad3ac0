// kkt-emulator: an emulated cash register for the fiscal driver's emulator backend.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <unistd.h>

#include <asio.hpp>

#include "CommandJournal.h"
#include "CommandProcessor.h"
#include "ControlFileWatch.h"
#include "EmulatorOptions.h"
#include "FaultControl.h"
#include "PtySerialPort.h"
#include "RegisterLinks.h"
#include "RegisterModel.h"
#include "UsbNetwork.h"

namespace {

// Written whole under a temporary name and renamed, so that a reader never sees half a number.
void WritePortFile(const std::string& AFileName, unsigned APort)
{
    // The temporary file lies beside the target, so the rename stays in one directory and replaces
    // any older file of that name.
    const auto temp = AFileName + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << APort << '\n';
        // A failed open or write leaves the stream in a failed state. This throws before the
        // rename, so the target keeps its old content.
        if (!out)
            throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::rename(temp, AFileName);
}

} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    // An empty result means the program ends at once, with the code already put in exitCode.
    const auto options = kktemu::ParseEmulatorOptions(argc, argv, exitCode);
    if (!options)
        return exitCode;

    try {
        // The journal is optional. The processor then gets a null pointer, and the fault callback
        // checks for one, since it captures the journal by reference.
        std::unique_ptr<kktemu::TCommandJournal> journal;
        if (!options->JournalFile.empty())
            journal = std::make_unique<kktemu::TCommandJournal>(options->JournalFile);

        kktemu::TFaultControl faults(options->Faults, options->ControlFile, [&journal](std::string_view AWhat) {
            if (journal)
                journal->RecordControl(AWhat);
        });
        // faults is declared before model and processor, which take it, so it is destroyed after
        // them.
        kktemu::TRegisterModel model(options->Register, &faults);
        kktemu::TCommandProcessor processor(model, faults, journal.get());

        asio::io_context io;
        const auto& id = model.Identity();
        std::printf("kkt-emulator: %s register %s\n", std::string(kktemu::FamilyName(id.Family)).c_str(),
                    id.SerialNumber.c_str());

        // A USB network adapter of an emulator that was killed would stand in the way of ours.
        if (::geteuid() == 0) {
            // This runs only as root, because the network needs root. A failure is reported and
            // startup goes on.
            try {
                kktemu::TUsbNetwork::RemoveLeftover(options->Usb);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "kkt-emulator: %s\n", e.what());
            }
        }

        kktemu::TLinkOptions linkOptions;
        // make_address throws on unreadable text, and the catch below turns that into exit code 1.
        if (!options->AnnounceTo.empty())
            linkOptions.AnnounceTo =
                asio::ip::udp::endpoint(asio::ip::make_address(options->AnnounceTo), options->AnnouncePort);
        linkOptions.AnnounceIntervalMs = options->AnnounceIntervalMs;
        linkOptions.AnnounceAnyAddress = options->AnnounceAnyAddress;
        linkOptions.Usb = options->Usb;
        kktemu::TRegisterLinks links(io, model, processor, linkOptions);

        std::unique_ptr<kktemu::TPtySerialPort> serial;
        if (options->ComNumber) {
            // serial is declared after links, so it is destroyed before the links its reboot
            // callback uses.
            serial = std::make_unique<kktemu::TPtySerialPort>(io, processor, model, faults, *options->ComNumber,
                                                              options->Baudrate, options->SerialFolder,
                                                              [&links] { links.BeginReboot(nullptr); });
            serial->Start();
            std::printf("kkt-emulator: serial line COM%d at %u bit/s: %s -> %s\n", *options->ComNumber,
                        options->Baudrate, serial->LinkPath().c_str(), serial->DevicePath().c_str());
        }
        links.Start();
        // The banner reaches a reader on a pipe now, rather than when the buffer fills.
        std::fflush(stdout);

        kktemu::TControlFileWatch controlWatch(io, faults);
        if (!options->ControlFile.empty())
            controlWatch.Start();

        asio::signal_set signals(io, SIGINT, SIGTERM);
        // The handler stops the watch, the links and the serial line, then io.stop makes io.run
        // return, and main ends with 0.
        signals.async_wait([&](const asio::error_code&, int) {
            controlWatch.Stop();
            links.Stop();
            if (serial)
                serial->Stop();
            io.stop();
        });

        // Last, so that a caller who waits for this file finds every link ready.
        if (!options->PortFile.empty())
            WritePortFile(options->PortFile, links.Listening().empty() ? 0 : links.Listening().front().Endpoint.port());

        // This blocks until io.stop is called or no work is left.
        io.run();
    } catch (const std::exception& e) {
        // Failures during setup, and exceptions escaping handlers inside io.run, all end the
        // program with code 1.
        std::fprintf(stderr, "kkt-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
