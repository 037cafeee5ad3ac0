// kkt-emulator: an emulated cash register for the fiscal driver's emulator backend.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <asio.hpp>

#include "CommandJournal.h"
#include "CommandProcessor.h"
#include "EmulatorOptions.h"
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
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options->Address), options->Port);
        kktemu::TTcpServer server(io, processor, model, endpoint);
        server.Start();

        asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const asio::error_code&, int) {
            server.Stop();
            io.stop();
        });

        const auto bound = server.LocalEndpoint();
        if (!options->PortFile.empty())
            WritePortFile(options->PortFile, bound.port());
        std::printf("kkt-emulator: %s register %s listening on %s:%u\n",
                    std::string(kktemu::FamilyName(model.Identity().Family)).c_str(),
                    model.Identity().SerialNumber.c_str(), bound.address().to_string().c_str(),
                    static_cast<unsigned>(bound.port()));
        std::fflush(stdout);

        io.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kkt-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
