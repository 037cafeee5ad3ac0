/*
 * Builds the Linux serial device list from registrations of emulated registers in the serial
 * folder, then from sysfs tty devices. Registrations come first in COM-number order, and a tty
 * whose number a registration holds is skipped. A hardware port takes its entry from the USB
 * device found by walking up its canonical sysfs path, otherwise from its PnP id or modalias.
 * Every text read goes through ReadFirstLine, which trims it and passes it through
 * platform::ValidUtf8.
 */
#include "engine/SerialPort.Utils_linux.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "driver/KassorComPorts.h"
#include "engine/untUtils2.h"
#include "kktlink/SerialRegistry.h"
#include "platform/Utf8Text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RegistrationPrefix = "COM";
// A port whose UART the kernel could not identify has no hardware behind it.
constexpr std::string_view UnknownUartType = "0";

std::optional<std::string> ReadFirstLine(const fs::path& AFile)
{
    std::ifstream in(AFile);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // A USB device names itself: its words are not trusted to be UTF-8.
    return platform::ValidUtf8(TrimText(line));
}

// Parentheses would let a device's own name pose as another COM number.
std::string NeutralName(std::string AName)
{
    // "Gadget (COM3)" becomes "Gadget [COM3]", so the " (COM<n>)" appended after the name is the
    // only one ComNumberFromFriendlyName can find; control characters become spaces.
    for (auto& c : AName) {
        if (c == '(')
            c = '[';
        else if (c == ')')
            c = ']';
        else if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    }
    return AName;
}

std::string UpperCase(std::string AText)
{
    std::transform(AText.begin(), AText.end(), AText.begin(),
                   [](char AC) { return static_cast<char>(std::toupper(static_cast<unsigned char>(AC))); });
    return AText;
}

bool IsInside(const fs::path& APath, const fs::path& ARoot)
{
    // True when every component of ARoot leads APath; an empty ARoot contains every path.
    const auto [rootEnd, pathPos] = std::mismatch(ARoot.begin(), ARoot.end(), APath.begin(), APath.end());
    return rootEnd == ARoot.end();
}

// The USB device (the folder with idVendor and idProduct) that ADevice belongs to, within ARoot.
std::optional<fs::path> UsbParent(const fs::path& ADevice, const fs::path& ARoot)
{
    // Walks from the device toward the root, stopping at the root itself, at a path outside it, or
    // at a path that is its own parent such as "/".
    for (auto folder = ADevice; IsInside(folder, ARoot) && folder != ARoot; folder = folder.parent_path()) {
        std::error_code ec;
        if (fs::exists(folder / "idVendor", ec) && fs::exists(folder / "idProduct", ec))
            return folder;
        if (folder == folder.parent_path())
            break;
    }
    return std::nullopt;
}

TSerialDeviceEntry HardwareEntry(const fs::path& ADevice, const fs::path& ARoot, std::int32_t AComNumber)
{
    const auto number = " (COM" + std::to_string(AComNumber) + ")";
    if (const auto usb = UsbParent(ADevice, ARoot)) {
        // A missing ID file reads as "0000", so the hardware ID keeps the USB\VID_&PID_ form that
        // ParseVidPid reads; "0e8d" becomes "0E8D".
        const auto vendor = ReadFirstLine(*usb / "idVendor").value_or("0000");
        const auto product = ReadFirstLine(*usb / "idProduct").value_or("0000");
        const auto name = ReadFirstLine(*usb / "product");
        return {NeutralName(name && !name->empty() ? *name : "USB Serial Device") + number,
                "USB\\VID_" + UpperCase(vendor) + "&PID_" + UpperCase(product)};
    }
    std::string hardwareId;
    if (const auto pnpId = ReadFirstLine(ADevice / "id"))
        hardwareId = "ACPI\\" + *pnpId;
    else
        hardwareId = ReadFirstLine(ADevice / "modalias").value_or("");
    return {"Communications Port" + number, hardwareId};
}

// COM number -> entry, of the registrations whose emulator still runs.
std::map<std::int32_t, TSerialDeviceEntry> LiveRegistrations(const fs::path& AFolder)
{
    std::map<std::int32_t, TSerialDeviceEntry> found;
    std::error_code ec;
    // An unreadable folder sets ec and yields an empty range, so there are no registrations.
    for (const auto& entry : fs::directory_iterator(AFolder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.rfind(RegistrationPrefix, 0) != 0)
            continue;
        const auto digits = std::string_view(name).substr(RegistrationPrefix.size());
        const auto number = TextToInt32(digits);
        // Only the names the driver opens: COM5, not COM05 or COM+5.
        if (!number || *number < 0 || std::to_string(*number) != digits)
            continue;
        std::error_code existsError;
        if (!fs::exists(entry.path(), existsError))
            continue; // the emulator has ended
        found[*number] = {"Emulated register port (COM" + std::to_string(*number) + ")",
                          "KKTEMU\\COM" + std::to_string(*number)};
    }
    return found;
}

} // namespace

std::vector<TSerialDeviceEntry> ListSerialDevices(const std::string& ASysfsRoot, const std::string& ASerialFolder)
{
    const auto registrations = LiveRegistrations(ASerialFolder);
    std::vector<TSerialDeviceEntry> devices;
    for (const auto& [number, entry] : registrations)
        devices.push_back(entry);

    std::error_code ec;
    const auto root = fs::weakly_canonical(ASysfsRoot, ec);
    std::map<std::int32_t, TSerialDeviceEntry> hardware;
    for (const auto& tty : fs::directory_iterator(fs::path(ASysfsRoot) / "class" / "tty", ec)) {
        // The COM number the driver gives this tty name, or nothing when it gives none.
        const auto number = ComNumberOfTty(tty.path().filename().string());
        if (!number || registrations.count(*number))
            continue;
        std::error_code deviceError;
        // The real place of the device in the tree, which UsbParent walks up and IsInside compares
        // with the canonical root.
        const auto device = fs::canonical(tty.path() / "device", deviceError);
        if (deviceError)
            continue; // a virtual terminal
        // An unreadable type file gives nothing, which differs from "0", so such a port is kept.
        if (ReadFirstLine(tty.path() / "type") == UnknownUartType)
            continue;
        // Collected in a map so hardware ports follow the registrations in COM-number order, not
        // in directory order.
        hardware[*number] = HardwareEntry(device, root, *number);
    }
    for (auto& [number, entry] : hardware)
        devices.push_back(std::move(entry));
    return devices;
}

std::vector<TSerialDeviceEntry> SystemSerialDevices()
{
    return ListSerialDevices("/sys", kktlink::SerialFolder());
}
