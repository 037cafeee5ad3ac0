// The Windows serial port list over the system's SetupAPI: devices of the class "Ports" that the
// test registers itself, and libraries that cannot serve the listing.
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/SerialPort.Utils.h"
#include "engine/SerialPort.Utils_win32.h"

namespace {

// A device of the class "Ports" registered with the system for the life of the object.
class TTestPortDevice {
public:
    // An empty AFriendlyName leaves the device without one.
    TTestPortDevice(const std::wstring& AFriendlyName, const std::wstring& AHardwareId)
    {
        DWORD Count = 0;
        if (!SetupDiClassGuidsFromNameW(L"Ports", &FClass, 1, &Count) || Count == 0)
            throw std::runtime_error("no device class Ports");
        FList = SetupDiCreateDeviceInfoList(&FClass, nullptr);
        FDevice.cbSize = sizeof FDevice;
        if (FList == INVALID_HANDLE_VALUE ||
            !SetupDiCreateDeviceInfoW(FList, L"Ports", &FClass, nullptr, nullptr, DICD_GENERATE_ID, &FDevice))
            throw std::runtime_error("cannot create a device");
        // A list of strings: each ends in a zero, the list in one more.
        const std::wstring HardwareIds = AHardwareId + L'\0' + L'\0';
        SetText(SPDRP_HARDWAREID, HardwareIds);
        if (!AFriendlyName.empty())
            SetText(SPDRP_FRIENDLYNAME, AFriendlyName + L'\0');
        if (!SetupDiRegisterDeviceInfo(FList, &FDevice, 0, nullptr, nullptr, nullptr))
            throw std::runtime_error("cannot register a device");
        FRegistered = true;
    }
    ~TTestPortDevice()
    {
        if (FRegistered)
            SetupDiRemoveDevice(FList, &FDevice);
        if (FList != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(FList);
    }
    TTestPortDevice(const TTestPortDevice&) = delete;
    TTestPortDevice& operator=(const TTestPortDevice&) = delete;

private:
    void SetText(DWORD AProperty, const std::wstring& AText)
    {
        if (!SetupDiSetDeviceRegistryPropertyW(FList, &FDevice, AProperty, reinterpret_cast<const BYTE*>(AText.data()),
                                               static_cast<DWORD>(AText.size() * sizeof(wchar_t))))
            throw std::runtime_error("cannot set a device property");
    }

    GUID FClass{};
    HDEVINFO FList = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA FDevice{};
    bool FRegistered = false;
};

} // namespace

TEST(SerialPortEnumerationWindows, PortsOfTheSystemAreListedWithNamesAndUsbIdsAndNamelessOnesLeftOut)
{
    const TTestPortDevice Nameless(L"", L"USB\\VID_1111&PID_2222");
    const TTestPortDevice Usb(L"  Тестовый USB порт (COM37)\t", L"USB\\VID_0E8D&PID_2000&MI_01");
    const TTestPortDevice Printer(L"ECP Printer Port (LPT3)", L"ACPI\\PNP0401");
    const TTestPortDevice Plain(L"Communications Port (COM38)", L"ACPI\\PNP0501");

    TSerialPorts Ports;
    Ports.EnumerateSerialPorts();
    const auto Usb37 = Ports.IndexOfComNumber(37);
    const auto Plain38 = Ports.IndexOfComNumber(38);
    ASSERT_GE(Usb37, 0);
    ASSERT_GE(Plain38, 0);
    const auto& Port = Ports[static_cast<std::size_t>(Usb37)];
    EXPECT_EQ(Port.Name, "COM37");
    EXPECT_EQ(Port.FriendlyName, "Тестовый USB порт (COM37)");
    EXPECT_EQ(Port.HWStr, "USB\\VID_0E8D&PID_2000&MI_01");
    EXPECT_EQ(Port.VID(), 0x0E8D);
    EXPECT_EQ(Port.PID(), 0x2000);
    EXPECT_EQ(Ports[static_cast<std::size_t>(Plain38)].VID(), 0);
    for (const auto& Listed : Ports) {
        EXPECT_NE(Listed.HWStr, "USB\\VID_1111&PID_2222") << "a device without a friendly name";
        EXPECT_EQ(Listed.FriendlyName.find("(LPT"), std::string::npos);
    }
}

TEST(SerialPortEnumerationWindows, ALibraryThatCannotServeTheListingGivesNoPorts)
{
    const TTestPortDevice Usb(L"USB Serial Device (COM39)", L"USB\\VID_0E8D&PID_2000");
    // A library that is not there, and one that is but lacks the functions.
    for (const wchar_t* Library : {L"vantrel-no-such-setupapi.dll", L"kernel32.dll"})
        EXPECT_TRUE(ListSetupApiSerialDevices(Library).empty());
    EXPECT_FALSE(ListSetupApiSerialDevices(L"setupapi.dll").empty());
}
