// What the serial port list keeps of the system's devices: COM numbers from friendly names, USB IDs
// from hardware IDs, and the listing rules. The same on every system.
#include <gtest/gtest.h>

#include <string>

#include "engine/SerialPort.Utils.h"

TEST(SerialPortUtils, ComNumberFromFriendlyName)
{
    // Only an upper-case "(COMn)" group with a closing bracket counts. Any group naming another
    // port type rejects the name, whether it comes first or last. Of two COM groups the first
    // wins, so "(COM3) (COM4)" gives 3. A number too large for a 32-bit value gives -1 rather than
    // a wrapped value.
    const struct {
        const char* FriendlyName;
        std::int32_t ComNumber;
    } cases[] = {
        {"Communications Port (COM1)", 1},
        {"USB Serial Device (COM15)", 15},
        {"ECP Printer Port (LPT1)", -1},
        {"Odd (LPT1) (COM2)", -1},
        {"Odd (COM2) (LPT1)", -1},
        {"Device (COM3", -1},
        {"Device (COMx)", -1},
        {"Device (COM)", -1},
        {"Device (com3)", -1},
        {"Device (COM3) (COM4)", 3},
        {"Device (COM99999999999)", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumberFromFriendlyName(c.FriendlyName), c.ComNumber) << c.FriendlyName;
}

TEST(SerialPortUtils, ParseVidPid)
{
    // VID and PID are read separately and without regard to case: a bad VID digit ("12G4") gives a
    // VID of 0 while the PID is still read, and fewer than four hex digits ("VID_0E8") give 0.
    const struct {
        const char* HardwareId;
        std::uint16_t VID;
        std::uint16_t PID;
    } cases[] = {
        {"USB\\VID_0E8D&PID_2000&MI_01", 0x0E8D, 0x2000},
        {"usb\\vid_0e8d&pid_2012", 0x0E8D, 0x2012},
        {"ACPI\\PNP0501", 0, 0},
        {"USB\\PID_2012", 0, 0},
        {"USB\\VID_12G4&PID_0001", 0, 0x0001},
        {"USB\\VID_0E8", 0, 0},
        {"USB\\VID_FFFF&PID_ffff", 0xFFFF, 0xFFFF},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto ids = ParseVidPid(c.HardwareId);
        EXPECT_EQ(ids.VID, c.VID) << c.HardwareId;
        EXPECT_EQ(ids.PID, c.PID) << c.HardwareId;
    }
}

TEST(SerialPortUtils, ListingKeepsPortsWithAComNumberInTheSystemsOrder)
{
    TSerialPorts ports;
    // Assign trims spaces, tabs and line ends from both strings. It drops entries without a COM
    // number, both the LPT1 entry and the unclosed "(COM3", and keeps the given order, so COM5
    // stays before COM1. Name is "COM" followed by the number.
    ports.Assign({{" \tUSB Serial Device (COM5)\r\n", " USB\\VID_0E8D&PID_2000&MI_01 "},
                  {"ECP Printer Port (LPT1)", "ACPI\\PNP0401"},
                  {"Communications Port (COM1)", "ACPI\\PNP0501"},
                  {"Broken (COM3", ""}});
    ASSERT_EQ(ports.Count(), 2u);
    EXPECT_EQ(ports[0].Name, "COM5");
    EXPECT_EQ(ports[0].FriendlyName, "USB Serial Device (COM5)");
    EXPECT_EQ(ports[0].HWStr, "USB\\VID_0E8D&PID_2000&MI_01");
    EXPECT_EQ(ports[0].VID(), 0x0E8D);
    EXPECT_EQ(ports[0].PID(), 0x2000);
    EXPECT_EQ(ports[1].Name, "COM1");
    EXPECT_EQ(ports[1].VID(), 0);
    // IndexOfComNumber gives the position in the list, not the COM number, and -1 when no port has
    // that number.
    EXPECT_EQ(ports.IndexOfComNumber(1), 1);
    EXPECT_EQ(ports.IndexOfComNumber(7), -1);
    // Assign replaces the list instead of adding to it.
    ports.Assign({});
    EXPECT_EQ(ports.Count(), 0u);
}
