/*
 * Classifies a register from the UIN and serial number it reported, names the work types, and
 * keeps the controller that gathers the wizard's settings. The model code is the UIN without its
 * last seven characters, read as a number; two fixed lists of codes give the NXP and MH families,
 * while marks in the serial number give the W family, which is checked first. The controller keeps
 * one parameter set per interface and hands out the one for its current WorkType.
 */
#include "core/untController.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "platform/IPv4Text.h"
#include "platform/NumberText.h"
#include "platform/Utf16Text.h"

namespace {

constexpr std::int32_t UnknownModelCode = 100000;
// The UIN ends in this many characters after the model number.
constexpr std::size_t UinSuffixLength = 7;
constexpr std::array NXPModels{12, 19, 42, 52};
constexpr std::array MHModels{112, 119, 142, 152};

// The W family is told by its serial number: these four characters from a 1-based position.
struct TSerialMark {
    std::size_t Position;
    std::u16string_view Text;
};
constexpr std::array WSerialMarks{
    TSerialMark{6, u"7701"},
    TSerialMark{6, u"7801"},
    TSerialMark{7, u"0121"},
};

// A whole decimal 32-bit integer with an optional sign, nothing around it; UTF-16 units that are not
// ASCII are no digits.
std::optional<std::int32_t> ParseInt(std::u16string_view AText)
{
    std::string narrow;
    // Any unit outside ASCII rejects the whole text rather than being cut to a byte, so it cannot
    // turn into a digit after narrowing.
    for (const char16_t unit : AText) {
        if (unit > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(unit));
    }
    return platform::ParseInt32(narrow);
}

template <std::size_t N>
bool Contains(const std::array<int, N>& AList, std::int32_t AValue)
{
    return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

} // namespace

std::int32_t TDeviceParamsRec::ModelCode() const
{
    // Positions count UTF-16 units, as the register's own tools count them.
    const auto text = platform::Utf8ToUtf16(UIN);
    // Example: the nine-character UIN "42ABCDEFG" keeps "42", model 42, an NXP code; a UIN of
    // seven characters or fewer keeps nothing to parse.
    const auto kept = text.size() > UinSuffixLength ? text.size() - UinSuffixLength : 0;
    return ParseInt(std::u16string_view(text).substr(0, kept)).value_or(UnknownModelCode);
}

bool TDeviceParamsRec::IsNXPModel() const
{
    return Contains(NXPModels, ModelCode());
}

bool TDeviceParamsRec::IsMHModel() const
{
    return Contains(MHModels, ModelCode());
}

bool TDeviceParamsRec::IsWModel() const
{
    if (SerialNumber.empty())
        return false;
    const auto serial = platform::Utf8ToUtf16(SerialNumber);
    return std::any_of(WSerialMarks.begin(), WSerialMarks.end(), [&](const TSerialMark& AMark) {
        // Positions are 1-based, so a mark at 6 starts at index 5; a serial too short for a mark
        // fails that mark instead of reading past its end. Example: "12345770199" holds "7701" at
        // index 5.
        const auto start = AMark.Position - 1;
        return serial.size() >= start + AMark.Text.size() &&
               std::u16string_view(serial).substr(start, AMark.Text.size()) == AMark.Text;
    });
}

TDeviceType TDeviceParamsRec::GetDeviceType() const
{
    // The serial marks are tested before the model lists, so a W serial wins even when its model
    // code is also an NXP or MH code.
    if (IsWModel())
        return dtW;
    if (IsNXPModel())
        return dtNXP;
    if (IsMHModel())
        return dtMH;
    return dtUnknown;
}

bool TDeviceParamsRec::IsSupported() const
{
    return IsMHModel() || IsNXPModel() || IsWModel();
}

void DefaultInterfaceParams(TInterfaceParams& AParams)
{
    AParams.isStatic = true;
    AParams.IP = MakeIPAddress(192, 168, 137, 111);
    AParams.Mask = MakeIPAddress(255, 255, 255, 0);
    AParams.Gateway = MakeIPAddress(192, 168, 137, 1);
    AParams.SocksEnabled = true;
}

TIPAddress MakeIPAddress(std::uint8_t A1, std::uint8_t A2, std::uint8_t A3, std::uint8_t A4)
{
    return TIPAddress{A1, A2, A3, A4};
}

std::string IPAddressToStr(const TIPAddress& AAddress)
{
    return platform::IPv4Text(AAddress);
}

std::optional<TIPAddress> StrToIPAddress(std::string_view AText)
{
    return platform::ParseIPv4(AText);
}

std::string DateText(const std::chrono::year_month_day& ADate)
{
    return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(ADate.day()), static_cast<unsigned>(ADate.month()),
                       static_cast<int>(ADate.year()));
}

namespace {

const TWorkTypeName* FindWorkTypeName(TWorkType AType)
{
    const auto found = std::find_if(WorkTypeNames.begin(), WorkTypeNames.end(),
                                    [AType](const TWorkTypeName& AName) { return AName.Type == AType; });
    // The first entry of that type; null when the table has none, which each caller turns into its
    // own fallback.
    return found == WorkTypeNames.end() ? nullptr : &*found;
}

} // namespace

const char* WorkTypeTitle(TWorkType AType)
{
    const auto* name = FindWorkTypeName(AType);
    return name ? name->Title : "";
}

const char* WorkTypeKey(TWorkType AType)
{
    const auto* name = FindWorkTypeName(AType);
    return name ? name->Key : "unknown";
}

std::optional<TWorkType> WorkTypeOfKey(std::string_view AKey)
{
    // Exact, case-sensitive match: "NCM" finds nothing, only "ncm" does.
    const auto found = std::find_if(WorkTypeNames.begin(), WorkTypeNames.end(),
                                    [AKey](const TWorkTypeName& AName) { return AName.Key == AKey; });
    if (found == WorkTypeNames.end())
        return std::nullopt;
    return found->Type;
}

TController::TController()
{
    DefaultInterfaceParams(NCMParams);
    DefaultInterfaceParams(RNDISParams);
    DefaultInterfaceParams(EthernetParams);
    // Ethernet starts with SOCKS off; the Wi-Fi set keeps its member defaults: not static, zero
    // addresses, empty network name and password.
    EthernetParams.SocksEnabled = false;
}

std::string TController::AdapterType() const
{
    // wtUnknown also gives an empty text, since it has no table entry.
    return WorkType == wtWifi ? std::string() : WorkTypeTitle(WorkType);
}

TInterfaceParams& TController::WorkTypeParams()
{
    switch (WorkType) {
    case wtNCM:
        return NCMParams;
    case wtRNDIS:
        return RNDISParams;
    case wtEthernet:
        return EthernetParams;
    // wtWifi and wtUnknown both land here, so an unset work type edits the Wi-Fi set.
    default:
        return WifiParams;
    }
}

const TInterfaceParams& TController::WorkTypeParams() const
{
    // Reuses the switch of the non-const overload; the reference it returns is handed back as
    // const.
    return const_cast<TController*>(this)->WorkTypeParams();
}

std::vector<TWorkType> OfferedWorkTypes(TDeviceType AType)
{
    switch (AType) {
    case dtNXP:
        return {wtRNDIS, wtEthernet};
    case dtMH:
        return {wtNCM, wtRNDIS, wtEthernet};
    case dtW:
        return {wtNCM, wtRNDIS, wtEthernet, wtWifi};
    // dtUnknown, and any value outside the enumeration, falls through to an empty list.
    case dtUnknown:
        break;
    }
    return {};
}

TController& Controller()
{
    // A function-local static: the language runs its initialisation once, even when threads reach
    // it together.
    static TController instance;
    return instance;
}
