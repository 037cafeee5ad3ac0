#pragma once

#include <vector>

#include "engine/SerialPort.Utils.h"

// Windows serial devices: the devices of the setup class "Ports" present now, through SetupAPI
// loaded at run time from ALibrary (once per process for the system's SetupApi.dll). A library
// that cannot be loaded, or lacks one of the functions, gives no devices; so do a failing class
// lookup or device list. A device whose friendly name or hardware ID cannot be read is left out.
// Any thread.
std::vector<TSerialDeviceEntry> ListSetupApiSerialDevices(const wchar_t* ALibrary);
