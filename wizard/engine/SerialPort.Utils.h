#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The serial ports of this PC, with the COM number the fiscal driver reaches each one by and the
// USB vendor and product IDs that decide whether the search probes it. Plain values; a
// TSerialPorts is used by one thread at a time.

struct TVidPid {
    std::uint16_t VID = 0;
    std::uint16_t PID = 0;
};

// The COM number in a friendly name such as "USB Serial Device (COM5)"; -1 when it names a
// parallel port ("(LPT") or holds no well-formed "(COM<number>)".
std::int32_t ComNumberFromFriendlyName(std::string_view AFriendlyName);

// The USB vendor and product IDs of a hardware ID such as "USB\VID_0E8D&PID_2000&MI_01"; zero
// where the text carries none.
TVidPid ParseVidPid(std::string_view AHardwareId);

struct TSerialPortRec {
    std::string Name;         // "COM" + ComNumber
    std::string FriendlyName; // trimmed
    std::string HWStr;        // the first hardware ID, trimmed
    std::int32_t ComNumber = -1;

    std::uint16_t VID() const { return ParseVidPid(HWStr).VID; }
    std::uint16_t PID() const { return ParseVidPid(HWStr).PID; }
};

// A serial device as the system lists it, before the listing rules apply.
struct TSerialDeviceEntry {
    std::string FriendlyName;
    std::string HardwareId;
};

// The serial devices present on this PC, in the system's order (SerialPort.Utils_<os>.cpp).
std::vector<TSerialDeviceEntry> SystemSerialDevices();

class TSerialPorts {
public:
    // Empties the list and fills it with the ports of this PC.
    void EnumerateSerialPorts();
    // Empties the list and fills it from ADevices, keeping those with a COM number.
    void Assign(const std::vector<TSerialDeviceEntry>& ADevices);

    // Position of the first port with AComNumber, or -1.
    std::int32_t IndexOfComNumber(std::int32_t AComNumber) const;

    std::size_t Count() const { return FItems.size(); }
    const TSerialPortRec& operator[](std::size_t AIndex) const { return FItems.at(AIndex); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TSerialPortRec> FItems;
};
