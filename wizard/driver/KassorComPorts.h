#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the driver on Linux names serial ports: COM numbers of terminal devices, and where
// COM<n> is opened. Pure functions over the file system; safe on any thread.
//
//   ttyS<k>   -> COM<1 + k>     (on-board and PCI ports)
//   ttyUSB<k> -> COM<101 + k>   (USB serial converters)
//   ttyACM<k> -> COM<201 + k>   (USB communication-class devices, registers among them)
//   ttyAMA<k> -> COM<301 + k>   (UARTs of ARM boards)
// with k from 0 to 99. A port that an emulated register has registered in the serial folder
// (kktlink::SerialFolder()) under COM<n> takes that number's place while its emulator runs.

// The COM number of the terminal device named ATtyName ("ttyUSB0"); nothing for other names.
std::optional<std::int32_t> ComNumberOfTty(std::string_view ATtyName);

// The terminal device name of AComNumber ("ttyUSB0" for 101); nothing outside the ranges.
std::optional<std::string> TtyOfComNumber(std::int32_t AComNumber);

// True when COM<AComNumber> is registered by an emulated register that still runs.
bool IsLiveSerialRegistration(std::int32_t AComNumber);

// The file the driver opens for COM<AComNumber>: a live registration, else the terminal device
// of the number in ADeviceFolder; nothing when the number names neither.
std::optional<std::string> ComPortDevicePath(std::int32_t AComNumber, const std::string& ADeviceFolder = "/dev");
