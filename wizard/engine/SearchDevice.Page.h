#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/OrvaneError.h"
#include "core/untController.h"
#include "engine/SearchDevice.h"
#include "engine/SerialPort.Utils.h"

class TKassor;

// What the device search page does below its widgets: which engines a search runs, how a found
// register is listed, which PC adapters are offered when nothing was found, and how the chosen
// register is connected and identified. The page and orvane-cli both use these, so that a
// register is found and accepted the same way by either. The identity routines work on the driver
// and the controller they are given, on the thread that uses them.

// The serial probe's reply timeout on the search page.
constexpr std::int32_t SearchSerialTimeoutMs = 600;

// False for the ports a search leaves alone: a USB vendor ID 0x0E8D or product ID 0x2012 (modems
// and phones that a probe would disturb) or a port without a valid COM number.
bool IsProbedSerialPort(const TSerialPortRec& APort);

// Adds the engines of one search to ASearch: the network engine (announcements on
// AAnnouncementPort), then a serial probe for every port of APorts that IsProbedSerialPort.
void AddSearchEngines(TSearchDeviceMulti& ASearch, const TSerialPorts& APorts, std::uint16_t AAnnouncementPort);

// How the driver reaches the register, as the list's third column shows it: "COM3, 115200" or
// "10.0.0.7:7778"; empty for another connection type.
std::string ConnectionText(const TSearchDeviceRec& ARecord);

// The enabled USB network adapters of the registers' kinds: "Remote NDIS" ones first, then
// "UsbNcm" ones.
std::vector<std::string> CollectAdapters();
// The warning shown before the adapter dialog when CollectAdapters found more than one.
extern const char* const SeveralAdaptersWarning;
// The message after a search that found nothing and no adapter to offer.
extern const char* const NoDeviceFoundMessage;

// Raised by SelectDevice for a register that answered but that the wizard cannot set up.
class EDeviceNotSupported : public EOrvaneError {
public:
    EDeviceNotSupported();
};

// Points ADriver at the found register (serial port and speed, or address and port), with the
// device password and a 5 s timeout; disconnects it first.
void ConnectDriverTo(TKassor& ADriver, const TSearchDeviceRec& ARecord);

// Runs ABody as the search page's Next: logged on entry, and a failure logged with its message
// before it is raised again.
void RunSearchNext(const std::function<void()>& ABody);

// The chosen register's part of the search page's Next: stores it as AController's
// DeviceConnectionParams, points ADriver at it, reads its identity (firmware, UIN, serial number)
// into AController's DeviceParams, and raises EDeviceNotSupported when the wizard cannot set it up.
// A driver failure raises "Ошибка <code>, <description>". ADriver is disconnected at the end in
// every case and keeps the link settings, so that the next user only connects.
void IdentifyDevice(TKassor& ADriver, TController& AController, const TSearchDeviceRec& ARecord);

// The search page's Next for a register chosen without the page: IdentifyDevice under
// RunSearchNext, after ADriver let go of any earlier link.
void SelectDevice(TKassor& ADriver, TController& AController, const TSearchDeviceRec& ARecord);
