#pragma once

#include <string>
#include <vector>

#include "engine/SerialPort.Utils.h"

// Linux serial devices: the lines that emulated registers have registered in the serial folder
// (those of emulators that still run), then the terminal devices of the sysfs tty class that have
// hardware behind them, each with the COM number the driver reaches it by (setup/KassorComPorts.h)
// in its friendly name. A hardware port whose number a running emulator has taken is left out:
// the driver would reach the emulator. Reads the file system only; safe on any thread.
//
// Friendly names: "Emulated register port (COM<n>)"; for USB devices the device's product name
// (or "USB Serial Device") with " (COM<n>)"; "Communications Port (COM<n>)" for others. Hardware
// IDs: "USB\VID_vvvv&PID_pppp" from the USB device the port belongs to; otherwise the PnP ID
// ("ACPI\PNP0501") or the device's modalias.
std::vector<TSerialDeviceEntry> ListSerialDevices(const std::string& ASysfsRoot, const std::string& ASerialFolder);
