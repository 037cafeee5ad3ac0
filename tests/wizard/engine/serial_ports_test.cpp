// Serial port listing on Linux: the COM numbers of terminal devices and the enumeration over a
// sysfs tree of its own and real emulator registrations (the parsers: serial_port_names_test.cpp).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "driver/KassorComPorts.h"
#include "engine/SerialPort.Utils.h"
#include "engine/SerialPort.Utils_linux.h"

namespace fs = std::filesystem;

TEST(KassorComPorts, TerminalDevicesMapToComNumbersBothWays)
{
    const struct {
        const char* Tty;
        std::int32_t ComNumber;
    } mapped[] = {{"ttyS0", 1},      {"ttyS31", 32},   {"ttyUSB0", 101},
                  {"ttyUSB99", 200}, {"ttyACM0", 201}, {"ttyAMA1", 302}};
    for (const auto& m : mapped) {
        EXPECT_EQ(ComNumberOfTty(m.Tty), m.ComNumber) << m.Tty;
        EXPECT_EQ(TtyOfComNumber(m.ComNumber), m.Tty) << m.ComNumber;
    }
    for (const char* unmapped : {"tty0", "ttyS", "ttyS01", "ttyS100", "ttyUSB-1", "ttyX0", "console", "ptmx"})
        EXPECT_FALSE(ComNumberOfTty(unmapped)) << unmapped;
    // 0, negative numbers and numbers above the last range name no terminal.
    for (const std::int32_t number : {0, -1, 401, 1000})
        EXPECT_FALSE(TtyOfComNumber(number)) << number;
}

namespace {

// A sysfs tree of its own: class/tty/<name>/device links into devices/.
class TFakeSysfs {
public:
    const std::string& Root() const { return FFolder.Path(); }

    // A USB serial port: devices/usb1/1-1 holds the USB IDs, the tty hangs below its interface.
    void AddUsbTty(const std::string& ATty, const std::string& AVendor, const std::string& AProduct,
                   const std::string& AProductName, const std::string& ABus)
    {
        // The IDs sit in the USB device folder and the tty hangs under its interface folder
        // "<bus>:1.0", so the listing has to find them one level above the device that the tty's
        // link points to.
        const auto usb = fs::path(Root()) / "devices" / "usb1" / ABus;
        const auto interface = usb / (ABus + ":1.0");
        fs::create_directories(interface / ATty);
        Write(usb / "idVendor", AVendor);
        Write(usb / "idProduct", AProduct);
        if (!AProductName.empty())
            Write(usb / "product", AProductName);
        AddTty(ATty, interface / ATty, "");
    }

    // An on-board UART; AType "0" is one the kernel found no hardware for.
    void AddUart(const std::string& ATty, const std::string& AType, const std::string& APnpId)
    {
        const auto device = fs::path(Root()) / "devices" / "pnp0" / ATty;
        fs::create_directories(device);
        if (!APnpId.empty())
            Write(device / "id", APnpId);
        AddTty(ATty, device, AType);
    }

    // A terminal without a device (virtual consoles, pseudo-terminals).
    void AddVirtual(const std::string& ATty) { fs::create_directories(fs::path(Root()) / "class" / "tty" / ATty); }

private:
    void AddTty(const std::string& ATty, const fs::path& ADevice, const std::string& AType)
    {
        const auto tty = fs::path(Root()) / "class" / "tty" / ATty;
        fs::create_directories(tty);
        // The link is relative to the tty folder, so it resolves inside the temporary tree,
        // wherever that tree is.
        fs::create_directory_symlink(fs::relative(ADevice, tty), tty / "device");
        if (!AType.empty())
            Write(tty / "type", AType);
    }

    // Each file ends in a newline, as sysfs attributes do, so the reader has to strip it.
    static void Write(const fs::path& AFile, const std::string& AText) { std::ofstream(AFile) << AText << "\n"; }

    TTempFolder FFolder;
};

// Each listed device is reduced to its friendly name and hardware ID for comparison.
std::vector<std::pair<std::string, std::string>> Listed(const TFakeSysfs& ASysfs, const std::string& ASerialFolder)
{
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& device : ListSerialDevices(ASysfs.Root(), ASerialFolder))
        listed.emplace_back(device.FriendlyName, device.HardwareId);
    return listed;
}

} // namespace

TEST(SerialPortEnumerationLinux, HardwarePortsFromSysfsWithTheirUsbIds)
{
    TFakeSysfs sysfs;
    sysfs.AddUart("ttyS0", "4", "PNP0501");
    sysfs.AddUart("ttyS1", "0", "PNP0501");
    sysfs.AddUsbTty("ttyUSB0", "0403", "6001", "FT232R (COM3) USB UART", "1-1");
    sysfs.AddUsbTty("ttyACM0", "0e8d", "2000", "", "1-2");
    sysfs.AddVirtual("tty0");
    sysfs.AddVirtual("ttyS2");
    TTempFolder noRegistrations;

    using TListed = std::vector<std::pair<std::string, std::string>>;
    // ttyS1, with type 0, and the device-less tty0 and ttyS2 are left out. A USB product name
    // becomes the friendly name with its parentheses turned into brackets and the port's own
    // "(COM101)" appended. Without a product name the port gets "USB Serial Device". The vendor ID
    // is upper-cased in the hardware ID.
    EXPECT_EQ(Listed(sysfs, noRegistrations.Path()),
              (TListed{{"Communications Port (COM1)", "ACPI\\PNP0501"},
                       {"FT232R [COM3] USB UART (COM101)", "USB\\VID_0403&PID_6001"},
                       {"USB Serial Device (COM201)", "USB\\VID_0E8D&PID_2000"}}));

    TSerialPorts ports;
    ports.Assign(ListSerialDevices(sysfs.Root(), noRegistrations.Path()));
    ASSERT_EQ(ports.Count(), 3u);
    // Because "(COM3)" in the product name became "[COM3]", parsing the friendly name finds 101
    // and not 3.
    EXPECT_EQ(ports[1].ComNumber, 101) << "a device's own name cannot pose as another port";
    EXPECT_EQ(ports[2].VID(), 0x0E8D);
    EXPECT_EQ(ports[2].PID(), 0x2000);
}

TEST(SerialPortEnumerationLinux, EmulatorRegistrationsAreListedWhileTheirEmulatorRuns)
{
    TFakeSysfs sysfs;
    sysfs.AddUart("ttyS0", "4", "");
    sysfs.AddUart("ttyS6", "4", "");
    TTempFolder serialFolder;
    // Setting this variable makes ComPortDevicePath without a folder argument resolve into the
    // test's folder, as the check on COM7 below expects.
    TEnvironmentVariable folderVariable("VANTREL_SERIAL_DIR", serialFolder.Path());
    // Neither the plain file nor the COM9 link to a missing terminal is listed.
    std::ofstream(serialFolder.Path() + "/README") << "not a port\n";
    fs::create_symlink("/nonexistent/terminal", serialFolder.Path() + "/COM9");

    TEmulatorProcess emulator({"--no-tcp", "--com", "7"});
    using TListed = std::vector<std::pair<std::string, std::string>>;
    // The emulator's COM7 registration comes first, and ttyS6, which maps to COM7 too, is hidden
    // while it runs; ttyS0 has no PNP ID, so its hardware ID is empty.
    EXPECT_EQ(Listed(sysfs, serialFolder.Path()),
              (TListed{{"Emulated register port (COM7)", "KKTEMU\\COM7"}, {"Communications Port (COM1)", ""}}))
        << "the hardware port of the same number gives way; a dangling registration is no port";
    EXPECT_EQ(ComPortDevicePath(7), serialFolder.Path() + "/COM7");

    // SIGKILL gives the emulator no chance to remove its registration; afterwards the listing
    // shows the hardware ttyS6 as COM7 again.
    emulator.Stop(SIGKILL);
    EXPECT_EQ(Listed(sysfs, serialFolder.Path()),
              (TListed{{"Communications Port (COM1)", ""}, {"Communications Port (COM7)", ""}}));
    // Given "/dev" as the folder, COM7 resolves to its terminal device; COM0 resolves to nothing.
    EXPECT_EQ(ComPortDevicePath(7, "/dev"), "/dev/ttyS6");
    EXPECT_FALSE(ComPortDevicePath(0));
}
