#pragma once

#include <string>

// Where emulated registers register their serial lines, so that the driver (and the wizard's
// port list) find them beside the hardware ports: in the serial folder, a symbolic link named
// "COM<n>" points to the line's terminal device as the emulator holds it open,
// /proc/<emulator's pid>/fd/<n>. A registration whose emulator has ended dangles: that port is
// not there.
namespace kktlink {

// VANTREL_SERIAL_DIR when set and not empty, otherwise /run/vantrel/serial.
std::string SerialFolder();
// The registration of COM<AComNumber> in SerialFolder().
std::string SerialLinkPath(int AComNumber);

} // namespace kktlink
