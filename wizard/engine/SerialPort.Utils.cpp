/*
 * Turns the system's list of serial devices into ports that carry a COM number, and reads USB
 * vendor and product IDs out of hardware IDs. Assign takes each port's number from its trimmed
 * friendly name and keeps only ports that have one; VID and PID parse the stored hardware ID on
 * each call.
 */
#include "engine/SerialPort.Utils.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/untUtils2.h"

namespace {

constexpr std::string_view ComOpening = "(COM";
constexpr std::string_view LptOpening = "(LPT";
constexpr std::size_t UsbIdDigits = 4;
constexpr int Hexadecimal = 16;

// The four characters of AHardwareId from AKeyEnd on, read as hexadecimal; 0 when they are not
// a hexadecimal number.
std::uint16_t HexIdAfter(std::string_view AHardwareId, std::size_t AKeyEnd)
{
    // The std::min keeps substr from throwing when AKeyEnd is past the end; fewer than four
    // characters left gives 0.
    const auto digits = AHardwareId.substr(std::min(AKeyEnd, AHardwareId.size()), UsbIdDigits);
    if (digits.size() != UsbIdDigits)
        return 0;
    std::uint16_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, Hexadecimal);
    // A parse error and trailing non-hex text both give 0: "12G4" stops after "12" and gives 0,
    // while "0E8D" gives 0x0E8D.
    return ec == std::errc{} && ptr == digits.data() + digits.size() ? value : 0;
}

} // namespace

std::int32_t ComNumberFromFriendlyName(std::string_view AFriendlyName)
{
    // A name holding "(LPT" anywhere is refused even when it also holds "(COM".
    if (AFriendlyName.find(LptOpening) != std::string_view::npos)
        return -1;
    const auto opening = AFriendlyName.find(ComOpening);
    if (opening == std::string_view::npos)
        return -1;
    const auto rest = AFriendlyName.substr(opening + ComOpening.size());
    const auto closing = rest.find(')');
    if (closing == std::string_view::npos)
        return -1;
    // For "USB Serial Device (COM5)" rest is "5)" and the text before ")" gives 5; when
    // TextToInt32 yields nothing the result is -1.
    return TextToInt32(rest.substr(0, closing)).value_or(-1);
}

TVidPid ParseVidPid(std::string_view AHardwareId)
{
    std::string lowered(AHardwareId);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char AC) { return static_cast<char>(std::tolower(static_cast<unsigned char>(AC))); });
    TVidPid ids;
    const auto vid = lowered.find("vid_");
    if (vid == std::string::npos)
        return ids;
    // The search runs on a lowered copy so "VID_" and "vid_" both match; lowering keeps every
    // position, and from_chars reads hex digits in either case from the original.
    ids.VID = HexIdAfter(AHardwareId, vid + 4);
    if (const auto pid = lowered.find("pid_"); pid != std::string::npos)
        ids.PID = HexIdAfter(AHardwareId, pid + 4);
    return ids;
}

void TSerialPorts::EnumerateSerialPorts()
{
    Assign(SystemSerialDevices());
}

void TSerialPorts::Assign(const std::vector<TSerialDeviceEntry>& ADevices)
{
    FItems.clear();
    for (const auto& device : ADevices) {
        TSerialPortRec port;
        port.FriendlyName = std::string(TrimText(device.FriendlyName));
        port.ComNumber = ComNumberFromFriendlyName(port.FriendlyName);
        port.Name = "COM" + std::to_string(port.ComNumber);
        port.HWStr = std::string(TrimText(device.HardwareId));
        if (port.ComNumber >= 0)
            FItems.push_back(std::move(port));
    }
}

std::int32_t TSerialPorts::IndexOfComNumber(std::int32_t AComNumber) const
{
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [&](const TSerialPortRec& APort) { return APort.ComNumber == AComNumber; });
    return found == FItems.end() ? -1 : static_cast<std::int32_t>(found - FItems.begin());
}
