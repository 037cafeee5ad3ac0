// The search page's work below its widgets: which ports a search probes, in which order the engines
// run, and how a found register's connection is shown.
#include <gtest/gtest.h>

#include "engine/SearchDevice.Page.h"
#include "engine/SearchDevice.Serial.h"
#include "engine/SearchDevice.TCP.h"

namespace {

TEST(SearchPage, ASearchListensOnTheNetworkAndProbesEveryPortButTheSkippedOnes)
{
    TSerialPorts Ports;
    // Assign drops LPT1 for lacking a COM number; of the four COM ports only COM1 and COM201 pass
    // IsProbedSerialPort, while the two ports with VID/PID pairs 0E8D/2000 and 1234/2012 are left
    // out.
    Ports.Assign({{"Communications Port (COM1)", "ACPI\\PNP0501"},
                  {"Modem port (COM5)", "USB\\VID_0E8D&PID_2000&MI_01"},
                  {"Phone port (COM6)", "USB\\VID_1234&PID_2012"},
                  {"USB Serial Device (COM201)", "USB\\VID_1234&PID_5678"},
                  {"Printer (LPT1)", ""}});
    TSearchDeviceMulti Search;
    AddSearchEngines(Search, Ports, 0);

    // One network engine comes first, then one serial engine for each probed port in list order: 1
    // + 2 = 3.
    ASSERT_EQ(3u, Search.Count());
    EXPECT_NE(nullptr, dynamic_cast<TSearchDeviceTCP*>(&Search[0]));
    std::vector<std::int32_t> Probed;
    for (std::size_t I = 1; I < Search.Count(); ++I)
        Probed.push_back(dynamic_cast<TSearchDeviceSerial&>(Search[I]).ComPortNumber());
    EXPECT_EQ((std::vector<std::int32_t>{1, 201}), Probed);

    // A negative COM number is never probed.
    TSerialPortRec Negative;
    Negative.ComNumber = -1;
    EXPECT_FALSE(IsProbedSerialPort(Negative));
}

TEST(SearchPage, TheConnectionColumnSaysHowTheDriverReachesTheRegister)
{
    // The text depends on the connection type given as the fourth argument: 0 gives "COMn, baud",
    // 6 gives "address:port", and 3 gives an empty text even though serial and network values are
    // both filled in.
    EXPECT_EQ("COM3, 115200", ConnectionText(TSearchDeviceRec::Create("Z", 0, "0012", 0, 3, 115200, "", 0, 0, "")));
    EXPECT_EQ("10.0.0.7:7778",
              ConnectionText(TSearchDeviceRec::Create("Z", 0, "0012", 6, 0, 0, "10.0.0.7", 7778, 0, "")));
    EXPECT_EQ("", ConnectionText(TSearchDeviceRec::Create("Z", 0, "0012", 3, 3, 115200, "10.0.0.7", 7778, 0, "")));
}

} // namespace
