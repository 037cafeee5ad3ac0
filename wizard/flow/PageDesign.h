#pragma once

#include <string_view>
#include <vector>

// The wizard's windows as designed, without a toolkit: for the main window, every page and the
// adapter dialog, their controls (the name both front ends give them, what kind of control, the
// font), where each stands, how it grows with its window and how it fits its text, in design
// pixels (96 DPI; a view scales them to its screen). The Qt and the Win32 views lay out from here
// and keep only what their toolkit needs: making the controls, their styles, their events. Plain
// constants and pure functions; any thread.
namespace design {

struct TFont {
    const char* Family = "Tahoma";
    // The character height in pixels (the em, without the internal leading).
    int PixelSize = 11;
    bool Bold = false;

    friend constexpr bool operator==(const TFont& ALeft, const TFont& ARight)
    {
        return std::string_view(ALeft.Family) == ARight.Family && ALeft.PixelSize == ARight.PixelSize &&
               ALeft.Bold == ARight.Bold;
    }
};

struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    constexpr int Right() const { return Left + Width; }
    constexpr int Bottom() const { return Top + Height; }
    constexpr bool Contains(const TRect& AOther) const
    {
        return AOther.Left >= Left && AOther.Top >= Top && AOther.Right() <= Right() && AOther.Bottom() <= Bottom();
    }
    constexpr bool Overlaps(const TRect& AOther) const
    {
        return AOther.Left < Right() && Left < AOther.Right() && AOther.Top < Bottom() && Top < AOther.Bottom();
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

enum class TControlKind {
    ckPanel,
    ckLabel,
    ckButton,
    ckRadioButton,
    ckCheckBox,
    ckEdit,
    ckAddressEdit,
    ckMemo,
    ckDeviceList,
    ckChoiceList,
    ckBevel,
    ckBusyIndicator,
};

// A control of a design. Name: the Qt object name and the Win32 control id's name. Within: the
// panel it is drawn on (its box lies inside the panel's), none for the window itself.
struct TControl {
    const char* Name = "";
    TControlKind Kind = TControlKind::ckLabel;
    TFont Font;
    const TControl* Within = nullptr;
};

// A control and its box in its window's client area.
struct TPlaced {
    const TControl* Control = nullptr;
    TRect Box;
};
using TLayout = std::vector<TPlaced>;

// AControl's box in ALayout; an empty box when the layout leaves it out.
TRect BoxOf(const TLayout& ALayout, const TControl& AControl);

// What a layout asks of its toolkit: the size a control needs for its present text, in design
// pixels, with what the toolkit draws beside the text (a button's frame, a radio button's or check
// box's mark); for a memo, its widest line.
class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    virtual TSize NaturalSize(const TControl& AControl) const = 0;
};

// A button fitted to its text: as wide as designed, wider where its text needs more.
int FittedButtonWidth(const TControl& AButton, int ADesignWidth, const ITextMeasure& AMeasure);

// The fonts the windows use.
inline constexpr TFont WindowFont{"Tahoma", 11, false};
inline constexpr TFont CaptionFont{"Arial", 15, true};
inline constexpr TFont Text16{"Arial", 16, false};
inline constexpr TFont Bold16{"Arial", 16, true};
inline constexpr TFont Text15{"Arial", 15, false};
inline constexpr TFont Bold15{"Arial", 15, true};
inline constexpr TFont Text14{"Arial", 14, false};
inline constexpr TFont Bold14{"Arial", 14, true};
inline constexpr TFont NoteFont{"Arial", 13, false};
inline constexpr TFont StatusFont{"Arial Narrow", 16, false};
inline constexpr TFont PointEditFont{"Tahoma", 15, true};

// The busy indicator: the progress image turned a frame at a time, a whole turn in Frames frames.
// (BusyIndicatorFrames stands alone on its line: the Windows build reads it to make the frames.)
inline constexpr int BusyIndicatorFrames = 8;
inline constexpr int BusyIndicatorFrameMs = 100;
inline constexpr TSize BusyIndicatorSize{33, 32};
// The image inside the indicator's box, square.
inline constexpr int BusyImageSize = 32;
// The turn of AFrame in degrees.
constexpr double BusyFrameDegrees(int AFrame)
{
    constexpr double fullTurn = 360.0;
    return fullTurn * AFrame / BusyIndicatorFrames;
}

// The one-choice lists (work type, Wi-Fi mode): rows of this height in this font.
inline constexpr int ChoiceRowHeight = 30;
inline constexpr TFont ChoiceFont = Bold16;

// The main window: caption bar, page area, bottom bar with Home, Back, Next and the hidden
// settings button. The client grows to hold the largest page.
namespace main_window {
inline constexpr TSize ClientSize{730, 409};
inline constexpr TControl Caption{"pnlTop", TControlKind::ckLabel, CaptionFont};
inline constexpr TControl CaptionBevel{"bvl2", TControlKind::ckBevel, WindowFont};
inline constexpr TControl Site{"pnlSite", TControlKind::ckPanel, WindowFont};
inline constexpr TControl BottomBar{"pnlBottom", TControlKind::ckPanel, WindowFont};
inline constexpr TControl BottomBevel{"bvl1", TControlKind::ckBevel, WindowFont, &BottomBar};
inline constexpr TControl Home{"btnHome", TControlKind::ckButton, WindowFont, &BottomBar};
inline constexpr TControl NavButtons{"pnlButtons", TControlKind::ckPanel, WindowFont, &BottomBar};
inline constexpr TControl Back{"btnPrev", TControlKind::ckButton, WindowFont, &NavButtons};
inline constexpr TControl Next{"btnNext", TControlKind::ckButton, WindowFont, &NavButtons};
inline constexpr TControl Settings{"btnMenu", TControlKind::ckButton, WindowFont, &BottomBar};
// The caption's text starts this far in from the bar's left edge.
inline constexpr int CaptionIndent = 12;
// The Home and settings buttons' images.
inline constexpr int ImageButtonIconSize = 24;

// The page area of a client of AClient.
TRect SiteBox(TSize AClient);
// AClient grown to hold a page of APage in its page area.
TSize GrownClient(TSize AClient, TSize APage);
// The Back and Next buttons fitted to their texts, kept centred in the bottom bar.
TLayout Layout(TSize AClient, const ITextMeasure& AMeasure);
} // namespace main_window

// The first page: how to connect the register, and the driver notice.
namespace connect_device {
inline constexpr TSize Size{584, 207};
inline constexpr TControl Instructions{"lbl1", TControlKind::ckLabel, Bold16};
// Wraps; stretches to the right edge.
inline constexpr TControl DriverNotice{"lblInfo", TControlKind::ckLabel, Bold16};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace connect_device

// The device search: status and busy indicator, the list of found registers, stop and repeat
// fitted to their texts, the hint beside them.
namespace search_device {
inline constexpr TSize Size{600, 260};
inline constexpr TControl Status{"lblStatus", TControlKind::ckLabel, Bold16};
inline constexpr TControl Progress{"gifProgress", TControlKind::ckBusyIndicator, WindowFont};
inline constexpr TControl Devices{"lvDevices", TControlKind::ckDeviceList, Text14};
inline constexpr TControl Stop{"btnStop", TControlKind::ckButton, WindowFont};
inline constexpr TControl Start{"btnStart", TControlKind::ckButton, WindowFont};
// Right-aligned.
inline constexpr TControl NextHint{"lblNext", TControlKind::ckLabel, Bold14};
// The serial number's column; the others are as wide as their texts.
inline constexpr int SerialNumberColumnWidth = 150;
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace search_device

// The work type: the register, the interfaces to choose from (a list centred on the page) and
// what they need. The texts stand in one column beside the list, moved left (down to the margin)
// as far as the explanation's widest line needs to stay whole.
namespace select_work_type {
inline constexpr TSize Size{612, 336};
inline constexpr TControl Device{"lblDevice", TControlKind::ckLabel, Text16};
inline constexpr TControl Firmware{"lblFirmware", TControlKind::ckLabel, Text16};
inline constexpr TControl Bevel{"bvl", TControlKind::ckBevel, WindowFont};
inline constexpr TControl Prompt{"lblInfo", TControlKind::ckLabel, Text16};
inline constexpr TControl Choices{"listBox", TControlKind::ckChoiceList, ChoiceFont};
inline constexpr TControl Explanation{"memInfo", TControlKind::ckMemo, Text15};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace select_work_type

// The address pages (NCM, RNDIS, Ethernet, Wi-Fi parameters): DHCP or static where offered,
// address, mask, gateway (notes beside the address and the gateway where given), the proxy box,
// the defaults button and the hint.
namespace address {
inline constexpr TSize Size{600, 290};
inline constexpr TControl Dynamic{"rbDynamicIP", TControlKind::ckRadioButton, Bold16};
inline constexpr TControl Static{"rbStaticIP", TControlKind::ckRadioButton, Bold16};
inline constexpr TControl AddressLabel{"lbl1", TControlKind::ckLabel, Bold16};
inline constexpr TControl Address{"ipStatic", TControlKind::ckAddressEdit, Bold15};
inline constexpr TControl MaskLabel{"lbl2", TControlKind::ckLabel, Bold16};
inline constexpr TControl Mask{"ipMask", TControlKind::ckAddressEdit, Bold15};
inline constexpr TControl GatewayLabel{"lbl3", TControlKind::ckLabel, Bold16};
inline constexpr TControl Gateway{"ipGateway", TControlKind::ckAddressEdit, Bold15};
inline constexpr TControl AddressNote{"lbl4", TControlKind::ckLabel, NoteFont};
inline constexpr TControl GatewayNote{"lbl6", TControlKind::ckLabel, NoteFont};
inline constexpr TControl Proxy{"chkProxy", TControlKind::ckCheckBox, Bold16};
inline constexpr TControl Defaults{"btnDefault", TControlKind::ckButton, WindowFont};
inline constexpr TControl Hint{"lbl5", TControlKind::ckLabel, Bold16};
// Which rows the page has.
struct TVariant {
    bool ModeChoice = false;
    bool AddressNotes = false;
};
TLayout Layout(TSize APage, TVariant AVariant, const ITextMeasure& AMeasure);
} // namespace address

// The work progress: busy indicator, status line and "Прервать" fitted to its text, the result,
// its details, and the two final hints at the bottom.
namespace work_progress {
inline constexpr TSize Size{600, 260};
inline constexpr TControl Progress{"gifProgress", TControlKind::ckBusyIndicator, WindowFont};
inline constexpr TControl Status{"edtStatus", TControlKind::ckEdit, StatusFont};
inline constexpr TControl Stop{"btnStop", TControlKind::ckButton, WindowFont};
inline constexpr TControl Result{"lblResult", TControlKind::ckLabel, Bold16};
inline constexpr TControl Details{"memInfo", TControlKind::ckMemo, Bold16};
inline constexpr TControl ExitHint{"lblFinal", TControlKind::ckLabel, Text14};
inline constexpr TControl NewDeviceHint{"lblFinal2", TControlKind::ckLabel, Text14};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace work_progress

// The proxy check: two status lines, the recommendation (wraps), the hint.
namespace check_proxy {
inline constexpr TSize Size{594, 228};
inline constexpr TControl Installed{"lblServiceInstalled", TControlKind::ckLabel, Bold16};
inline constexpr TControl Started{"lblServiceStarted", TControlKind::ckLabel, Bold16};
inline constexpr TControl Recommendation{"lblRecomendation", TControlKind::ckLabel, Text15};
inline constexpr TControl Hint{"lblInfo", TControlKind::ckLabel, Bold16};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace check_proxy

// The Wi-Fi module's modes: the prompt and a list centred on the page.
namespace select_wifi_mode {
inline constexpr TSize Size{600, 200};
inline constexpr TControl Prompt{"lblInfo", TControlKind::ckLabel, Text16};
inline constexpr TControl Choices{"listBox", TControlKind::ckChoiceList, ChoiceFont};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace select_wifi_mode

// The Wi-Fi network's name and password.
namespace wifi_point {
inline constexpr TSize Size{600, 200};
inline constexpr TControl NameLabel{"lbl1", TControlKind::ckLabel, Bold16};
inline constexpr TControl Name{"edtPointName", TControlKind::ckEdit, PointEditFont};
inline constexpr TControl PasswordLabel{"lbl2", TControlKind::ckLabel, Bold16};
inline constexpr TControl Password{"edtPointPassword", TControlKind::ckEdit, PointEditFont};
inline constexpr TControl Hint{"lbl5", TControlKind::ckLabel, Bold16};
TLayout Layout(TSize APage, const ITextMeasure& AMeasure);
} // namespace wifi_point

// The adapter dialog, of a fixed size: what was found, the default proposal (wraps) or the
// engineer's own address and mask, apply and cancel fitted to their texts at the bottom right.
namespace adapter_dialog {
inline constexpr TSize ClientSize{526, 305};
inline constexpr TControl Status{"lblStatus", TControlKind::ckLabel, Bold16};
inline constexpr TControl Default{"rbDefault", TControlKind::ckRadioButton, Bold16};
inline constexpr TControl Custom{"rbCustom", TControlKind::ckRadioButton, Bold16};
inline constexpr TControl AddressLabel{"lblIPStatic", TControlKind::ckLabel, Bold16};
inline constexpr TControl Address{"ipStatic", TControlKind::ckAddressEdit, Bold15};
inline constexpr TControl MaskLabel{"lblIPMask", TControlKind::ckLabel, Bold16};
inline constexpr TControl Mask{"ipMask", TControlKind::ckAddressEdit, Bold15};
inline constexpr TControl Apply{"btnApply", TControlKind::ckButton, WindowFont};
inline constexpr TControl Cancel{"btnCancel", TControlKind::ckButton, WindowFont};
TLayout Layout(const ITextMeasure& AMeasure);
} // namespace adapter_dialog

} // namespace design
