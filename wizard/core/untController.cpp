#include "shell/untController.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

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

constexpr char32_t ReplacementCharacter = 0xFFFD;

// The bytes of a UTF-8 sequence that starts with ALead; 0 for a byte no sequence starts with.
std::size_t SequenceLength(unsigned char ALead)
{
    if (ALead < 0x80)
        return 1;
    if ((ALead >> 5) == 0x6)
        return 2;
    if ((ALead >> 4) == 0xE)
        return 3;
    return (ALead >> 3) == 0x1E ? 4 : 0;
}

// The code point whose sequence starts at AAt; ALength gets the bytes it took. A sequence cut
// short by the text's end, or broken by a byte that does not continue it, is one replacement
// character and ends before the byte that broke it.
char32_t DecodeAt(std::string_view AText, std::size_t AAt, std::size_t& ALength)
{
    const auto Lead = static_cast<unsigned char>(AText[AAt]);
    ALength = SequenceLength(Lead);
    if (ALength == 1)
        return Lead;
    if (ALength == 0 || AAt + ALength > AText.size()) {
        ALength = 1;
        return ReplacementCharacter;
    }
    char32_t Code = Lead & (0x7Fu >> ALength);
    for (std::size_t K = 1; K < ALength; ++K) {
        const auto Next = static_cast<unsigned char>(AText[AAt + K]);
        if ((Next & 0xC0) != 0x80) {
            ALength = K;
            return ReplacementCharacter;
        }
        Code = (Code << 6) | (Next & 0x3Fu);
    }
    return Code;
}

void AppendUtf16(std::u16string& AResult, char32_t ACode)
{
    if (ACode >= 0x10000 && ACode <= 0x10FFFF) {
        ACode -= 0x10000;
        AResult.push_back(static_cast<char16_t>(0xD800 + (ACode >> 10)));
        AResult.push_back(static_cast<char16_t>(0xDC00 + (ACode & 0x3FF)));
    } else {
        AResult.push_back(static_cast<char16_t>(ACode > 0xFFFF ? ReplacementCharacter : ACode));
    }
}

// Positions and lengths of these texts count UTF-16 units, as the register's own tools count
// them; a byte that is not UTF-8 becomes one replacement character.
std::u16string ToUtf16(std::string_view AText)
{
    std::u16string Result;
    std::size_t I = 0;
    while (I < AText.size()) {
        std::size_t Length = 0;
        AppendUtf16(Result, DecodeAt(AText, I, Length));
        I += Length;
    }
    return Result;
}

// A whole decimal 32-bit integer with an optional sign, nothing around it.
bool TryParseInt(std::u16string_view AText, std::int32_t& AValue)
{
    std::string Narrow;
    for (const char16_t Unit : AText) {
        if (Unit > 0x7F)
            return false;
        Narrow.push_back(static_cast<char>(Unit));
    }
    std::string_view View = Narrow;
    if (!View.empty() && View.front() == '+')
        View.remove_prefix(1);
    if (View.empty() || View.front() == '+')
        return false;
    const auto [End, Error] = std::from_chars(View.data(), View.data() + View.size(), AValue);
    return Error == std::errc() && End == View.data() + View.size();
}

template <std::size_t N>
bool Contains(const std::array<int, N>& AList, std::int32_t AValue)
{
    return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

} // namespace

std::int32_t TDeviceParamsRec::ModelCode() const
{
    const auto Text = ToUtf16(UIN);
    const auto Kept = Text.size() > UinSuffixLength ? Text.size() - UinSuffixLength : 0;
    std::int32_t Value = 0;
    return TryParseInt(std::u16string_view(Text).substr(0, Kept), Value) ? Value : UnknownModelCode;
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
    const auto Serial = ToUtf16(SerialNumber);
    return std::any_of(WSerialMarks.begin(), WSerialMarks.end(), [&](const TSerialMark& AMark) {
        const auto Start = AMark.Position - 1;
        return Serial.size() >= Start + AMark.Text.size() &&
               std::u16string_view(Serial).substr(Start, AMark.Text.size()) == AMark.Text;
    });
}

TDeviceType TDeviceParamsRec::GetDeviceType() const
{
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
    return fmt::format("{}.{}.{}.{}", AAddress[0], AAddress[1], AAddress[2], AAddress[3]);
}

TController::TController()
{
    DefaultInterfaceParams(NCMParams);
    DefaultInterfaceParams(RNDISParams);
    DefaultInterfaceParams(EthernetParams);
    EthernetParams.SocksEnabled = false;
}

void TController::Next()
{
    if (FWindow)
        FWindow->Next();
}

void TController::Prev()
{
    if (FWindow)
        FWindow->Prev();
}

void TController::Home()
{
    if (FWindow)
        FWindow->Home();
}

void TController::EnableNext(bool AEnable)
{
    if (FWindow)
        FWindow->EnableNext(AEnable);
}

void TController::EnablePrev(bool AEnable)
{
    if (FWindow)
        FWindow->EnablePrev(AEnable);
}

void TController::EnableHome(bool AEnable)
{
    if (FWindow)
        FWindow->EnableHome(AEnable);
}

void TController::EnableSettings(bool AEnable)
{
    if (FWindow)
        FWindow->EnableSettings(AEnable);
}

void TController::SetNextText(const std::string& AText)
{
    if (FWindow)
        FWindow->SetNextButtonText(AText);
}

void TController::SetPrevText(const std::string& AText)
{
    if (FWindow)
        FWindow->SetPrevButtonText(AText);
}

void TController::SetNextAction(TButtonAction AAction)
{
    if (FWindow)
        FWindow->SetNextAction(AAction);
}

void TController::SetPrevAction(TButtonAction AAction)
{
    if (FWindow)
        FWindow->SetPrevAction(AAction);
}

void TController::SetCaption(const std::string& AText, TColor AFontColor)
{
    if (FWindow)
        FWindow->SetCaption(AText, AFontColor);
}

bool TController::Query(const std::string& AMessage)
{
    return FWindow && FWindow->Query(AMessage);
}

std::string TController::AdapterType() const
{
    switch (WorkType) {
    case wtNCM:
        return "NCM";
    case wtRNDIS:
        return "RNDIS";
    case wtEthernet:
        return "Ethernet";
    default:
        return {};
    }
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
    default:
        return WifiParams;
    }
}

const TInterfaceParams& TController::WorkTypeParams() const
{
    return const_cast<TController*>(this)->WorkTypeParams();
}

TController& Controller()
{
    static TController Instance;
    return Instance;
}
