// The controller's records and the rules that classify a register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VersionInfo.h"
#include "core/untController.h"

// Builds TDeviceParamsRec and TController values directly and checks what they derive: the model
// code and device type from the UIN and serial number, the factory interface defaults, the adapter
// names, the work type titles and keys, and the version text. Nothing here talks to a register.
TEST(DeviceParams, ClassificationByUinAndSerialNumber)
{
    struct TCase {
        const char* UIN;
        const char* Serial;
        std::int32_t Model;
        TDeviceType Type;
    };
    // In these cases the model code is the UIN without its last seven characters, read as a signed
    // 32-bit number. It is 100000 when that part is empty, is not a number, or overflows: for
    // example "1420000001" gives 142. The patterns in the serial number are checked before the
    // model code, so "120000001" with 7701 at positions 6..9 is W instead of NXP.
    const std::vector<TCase> Cases{
        {"1234567", "", 100000, dtUnknown},        // seven characters or fewer: no model number
        {"", "00001770100042", 100000, dtW},       // ... and the serial number alone decides
        {"12abcdefg", "", 12, dtNXP},              // any seven characters after the number
        {"12абвгдеж", "", 12, dtNXP},              // characters, not bytes
        {"120000001", "0000077019999", 12, dtW},   // 7701 at 6..9 wins over the UIN
        {"1420000001", "0000078010000", 142, dtW}, // 7801 at 6..9
        {"1420000001", "0000000121", 142, dtW},    // 0121 at 7..10
        {"1420000001", "0000001210", 142, dtMH},   // 0121 at 6..9 only
        {"1520000001", "00000770", 152, dtMH},     // too short to hold 7701 at 6..9
        {"190000001", "00000770", 19, dtNXP},
        {"520000001", "", 52, dtNXP},
        {"1120000001", "", 112, dtMH},
        {"1190000001", "", 119, dtMH},
        {"770003456", "0030655555555", 77, dtUnknown},
        {"x20000001", "", 100000, dtUnknown},
        {"-120000001", "", -12, dtUnknown},
        {"1 0000001", "", 100000, dtUnknown},            // a blank is no digit
        {"99999999999990000001", "", 100000, dtUnknown}, // beyond 32 bits
    };
    for (const auto& C : Cases) {
        TDeviceParamsRec Rec;
        Rec.UIN = C.UIN;
        Rec.SerialNumber = C.Serial;
        EXPECT_EQ(Rec.ModelCode(), C.Model) << C.UIN << " / " << C.Serial;
        EXPECT_EQ(Rec.GetDeviceType(), C.Type) << C.UIN << " / " << C.Serial;
        // IsSupported must agree with the type in every case: only dtUnknown is unsupported.
        EXPECT_EQ(Rec.IsSupported(), C.Type != dtUnknown) << C.UIN << " / " << C.Serial;
    }
}

TEST(Controller, StartsWithFactoryDefaultsAndNamesTheAdapter)
{
    TController C;
    EXPECT_EQ(C.WorkType, wtUnknown);
    EXPECT_TRUE(C.NCMParams.isStatic);
    EXPECT_TRUE(C.NCMParams.SocksEnabled);
    EXPECT_EQ(IPAddressToStr(C.RNDISParams.IP), "192.168.137.111");
    EXPECT_EQ(IPAddressToStr(C.RNDISParams.Mask), "255.255.255.0");
    EXPECT_EQ(IPAddressToStr(C.RNDISParams.Gateway), "192.168.137.1");
    EXPECT_FALSE(C.EthernetParams.SocksEnabled);
    EXPECT_FALSE(C.WifiParams.isStatic);
    EXPECT_EQ(IPAddressToStr(C.WifiParams.IP), "0.0.0.0");

    C.WifiParams.PointName = "Сеть";
    // Applying the defaults again must leave the network name that was already set.
    DefaultInterfaceParams(C.WifiParams);
    EXPECT_EQ(C.WifiParams.PointName, "Сеть") << "the defaults keep the Wi-Fi network";

    const std::vector<std::pair<TWorkType, const char*>> Adapters{
        {wtNCM, "NCM"}, {wtRNDIS, "RNDIS"}, {wtEthernet, "Ethernet"}, {wtWifi, ""}, {wtUnknown, ""}};
    for (const auto& [Work, Text] : Adapters) {
        C.WorkType = Work;
        EXPECT_EQ(C.AdapterType(), Text);
    }
    // The octets are given most significant first and printed in that order, without zero padding.
    EXPECT_EQ(IPAddressToStr(MakeIPAddress(0, 10, 255, 7)), "0.10.255.7");
}

TEST(WorkTypeNames, EachTypeHasItsTitleAndKeyAndTheKeyGivesTheTypeBack)
{
    const struct {
        TWorkType Type;
        const char* Title;
        const char* Key;
    } Cases[] = {
        {wtNCM, "NCM", "ncm"},     {wtRNDIS, "RNDIS", "rndis"}, {wtEthernet, "Ethernet", "ethernet"},
        {wtWifi, "Wi-Fi", "wifi"}, {wtUnknown, "", "unknown"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Key);
        EXPECT_STREQ(WorkTypeTitle(Case.Type), Case.Title);
        EXPECT_STREQ(WorkTypeKey(Case.Type), Case.Key);
        const auto Back = WorkTypeOfKey(Case.Key);
        // Key lookup is exact. The "unknown" key maps to no type, not to wtUnknown, and upper
        // case, a hyphen, a trailing blank or an unlisted name all fail as well.
        EXPECT_EQ(Back, Case.Type == wtUnknown ? std::nullopt : std::optional<TWorkType>(Case.Type));
    }
    for (const char* Other : {"", "NCM", "wi-fi", "ncm ", "usb"})
        EXPECT_FALSE(WorkTypeOfKey(Other).has_value()) << Other;
}

TEST(VersionInfo, FourNumbersAndTheWordSize)
{
    EXPECT_EQ(PlatformBitsText(), "64-bit");
    const auto Version = FileVersionText();
    // Four numbers means exactly three dots, and no character other than digits and dots.
    EXPECT_EQ(std::count(Version.begin(), Version.end(), '.'), 3) << Version;
    EXPECT_EQ(Version.find_first_not_of("0123456789."), std::string::npos) << Version;
}
