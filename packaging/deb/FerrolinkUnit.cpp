// ferrolink-unit: writes the systemd unit that "ferrolink INSTALL" would write for the program at
// a given path, so that the package ships the program's own unit text. Build-time tool.

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <fstream>

#include "SystemdUnitFolder.h"
#include "untFerrolinkSvc.h"

int main(int argc, char** argv)
{
    constexpr int ArgumentCount = 3;
    if (argc != ArgumentCount) {
        fmt::print(stderr, "Usage: ferrolink-unit OUTPUT INSTALLED-PROGRAM\n");
        return 2;
    }
    try {
        // The service object itself, for the description its registration carries.
        const Tferrolink service;
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << SystemdUnitText(service.Description(), argv[2]);
        out.close();
        if (!out)
            throw std::runtime_error(fmt::format("cannot write {}", argv[1]));
    } catch (const std::exception& e) {
        fmt::print(stderr, "ferrolink-unit: {}\n", e.what());
        return 1;
    }
    return 0;
}
