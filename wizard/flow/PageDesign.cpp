/*
 * Computes each designed window's control boxes in design pixels from the window or page size and,
 * where a text decides a size, from the toolkit's ITextMeasure. Every Layout returns controls
 * paired with boxes. BoxOf looks a box up by the control's address, and FittedButtonWidth and
 * Natural are the two ways a text sizes a box. SiteBox and GrownClient tie the page sizes to the
 * main window's client. Most pages stretch widths to the page width they are given, while the
 * address and Wi-Fi point pages place everything from constants and ignore the page size.
 */
#include "flow/PageDesign.h"

#include <algorithm>
#include <utility>

namespace design {

TRect BoxOf(const TLayout& ALayout, const TControl& AControl)
{
    // Matches by address, so only the inline constants themselves are found, never a copy; the
    // first match wins.
    for (const auto& placed : ALayout)
        if (placed.Control == &AControl)
            return placed.Box;
    // A control the layout leaves out gets {0, 0, 0, 0}.
    return {};
}

int FittedButtonWidth(const TControl& AButton, int ADesignWidth, const ITextMeasure& AMeasure)
{
    // The design width is a floor: for a 132 design width, a text needing 150 gives 150 and one
    // needing 90 keeps 132.
    return std::max(ADesignWidth, AMeasure.NaturalSize(AButton).Width);
}

namespace {

// A control at ALeft, ATop as large as its text needs.
TPlaced Natural(const TControl& AControl, int ALeft, int ATop, const ITextMeasure& AMeasure)
{
    // Both sides come from the measure; nothing here clamps them to the window.
    const TSize size = AMeasure.NaturalSize(AControl);
    return {&AControl, {ALeft, ATop, size.Width, size.Height}};
}

} // namespace

namespace main_window {

namespace {

constexpr int TopHeight = 41;
constexpr int BottomHeight = 66;
constexpr int BevelHeight = 2;
constexpr int ImageButtonWidth = 41;
constexpr int ImageButtonHeight = 34;
constexpr int ImageButtonMargin = 8;
constexpr int ImageButtonTop = 16;
constexpr int NavPanelWidth = 297;
constexpr int NavPanelHeight = 51;
constexpr int NavPanelTop = 8;
constexpr int NavButtonWidth = 132;
constexpr int NavButtonHeight = 33;
constexpr int NavButtonTop = 9;
constexpr int NavPanelPadding = 10;
// Whatever the two buttons and the padding leave of the panel: 297 - 2*10 - 2*132 = 13.
constexpr int NavButtonGap = NavPanelWidth - 2 * NavPanelPadding - 2 * NavButtonWidth;

} // namespace

TRect SiteBox(TSize AClient)
{
    // For the 730x409 client this is {0, 41, 730, 302}, the rows between the caption bar and the
    // bottom bar.
    return {0, TopHeight, AClient.Width, AClient.Height - TopHeight - BottomHeight};
}

TSize GrownClient(TSize AClient, TSize APage)
{
    // Grows per axis and never shrinks: a 612x336 page in a 730x409 client needs 34 more rows (336
    // - 302) and no more columns, giving 730x443.
    const TRect site = SiteBox(AClient);
    return {AClient.Width + std::max(0, APage.Width - site.Width),
            AClient.Height + std::max(0, APage.Height - site.Height)};
}

TLayout Layout(TSize AClient, const ITextMeasure& AMeasure)
{
    const int w = AClient.Width;
    const int bottom = AClient.Height - BottomHeight;
    // Each button is at least 132 wide; a wider text widens the panel rather than squeezing the
    // gap.
    const int backWidth = FittedButtonWidth(Back, NavButtonWidth, AMeasure);
    const int nextWidth = FittedButtonWidth(Next, NavButtonWidth, AMeasure);
    // With both buttons at 132 this is 297, the designed panel; recomputing it keeps the panel
    // centred on the fitted buttons.
    const int navWidth = NavPanelPadding + backWidth + NavButtonGap + nextWidth + NavPanelPadding;
    // Centred in the client: (730 - 297) / 2 = 216, rounded down by integer division.
    const int navLeft = (w - navWidth) / 2;
    // bottom is the bottom bar's top, 343 for a 409 client, so the panel starts at 351 and the
    // image buttons at 359.
    const int navTop = bottom + NavPanelTop;
    const int imageTop = bottom + ImageButtonTop;
    // The bottom bevel shares the bar's top edge; Home keeps the left margin and Settings mirrors
    // it at the right.
    return {
        {&Caption, {0, 0, w, TopHeight - BevelHeight}},
        {&CaptionBevel, {0, TopHeight - BevelHeight, w, BevelHeight}},
        {&Site, SiteBox(AClient)},
        {&BottomBar, {0, bottom, w, BottomHeight}},
        {&BottomBevel, {0, bottom, w, BevelHeight}},
        {&Home, {ImageButtonMargin, imageTop, ImageButtonWidth, ImageButtonHeight}},
        {&NavButtons, {navLeft, navTop, navWidth, NavPanelHeight}},
        {&Back, {navLeft + NavPanelPadding, navTop + NavButtonTop, backWidth, NavButtonHeight}},
        {&Next,
         {navLeft + NavPanelPadding + backWidth + NavButtonGap, navTop + NavButtonTop, nextWidth, NavButtonHeight}},
        {&Settings, {w - ImageButtonMargin - ImageButtonWidth, imageTop, ImageButtonWidth, ImageButtonHeight}},
    };
}

} // namespace main_window

namespace connect_device {

namespace {

constexpr int Margin = 24;
constexpr int NoticeTop = 130;
constexpr int NoticeWidth = 545;
constexpr int NoticeHeight = 65;
// The right margin the designed notice leaves, 584 - 24 - 545 = 15, kept as the page widens.
constexpr int NoticeRightMargin = Size.Width - Margin - NoticeWidth;

} // namespace

TLayout Layout(TSize APage, const ITextMeasure& AMeasure)
{
    // The notice's width follows the page: 545 at the 584 design width, 691 at 730.
    return {
        Natural(Instructions, Margin, Margin, AMeasure),
        {&DriverNotice, {Margin, NoticeTop, APage.Width - Margin - NoticeRightMargin, NoticeHeight}},
    };
}

} // namespace connect_device

namespace search_device {

namespace {

constexpr int Margin = 16;
constexpr int StatusTop = 10;
constexpr int StatusHeight = 32;
constexpr int ListTop = 48;
constexpr int ButtonsBottomMargin = 10;
constexpr int ButtonWidth = 150;
constexpr int ButtonHeight = 28;
constexpr int ButtonGap = 8;
constexpr int ListButtonsGap = 10;

} // namespace

TLayout Layout(TSize APage, const ITextMeasure& AMeasure)
{
    // The busy indicator keeps to the right margin, 600 - 16 - 33 = 551 on the design page, and
    // the status fills the 535 to its left.
    const int progressLeft = APage.Width - Margin - BusyIndicatorSize.Width;
    // Buttons sit 10 above the page bottom, at 222 on a 260 page; the list fills from 48 down to
    // 10 above them, 164 high.
    const int buttonsTop = APage.Height - ButtonsBottomMargin - ButtonHeight;
    const int stopWidth = FittedButtonWidth(Stop, ButtonWidth, AMeasure);
    // Stop comes first and Start follows it, so a wider Stop pushes Start and the hint right: 16 +
    // 150 + 8 = 174, then 332.
    const int startLeft = Margin + stopWidth + ButtonGap;
    const int startWidth = FittedButtonWidth(Start, ButtonWidth, AMeasure);
    const int hintLeft = startLeft + startWidth + ButtonGap;
    // The hint takes what is left up to the right margin, 252 on the design page.
    return {
        {&Status, {Margin, StatusTop, progressLeft - Margin, StatusHeight}},
        {&Progress, {progressLeft, StatusTop, BusyIndicatorSize.Width, BusyIndicatorSize.Height}},
        {&Devices, {Margin, ListTop, APage.Width - 2 * Margin, buttonsTop - ListButtonsGap - ListTop}},
        {&Stop, {Margin, buttonsTop, stopWidth, ButtonHeight}},
        {&Start, {startLeft, buttonsTop, startWidth, ButtonHeight}},
        {&NextHint, {hintLeft, buttonsTop, APage.Width - Margin - hintLeft, ButtonHeight}},
    };
}

} // namespace search_device

namespace select_work_type {

namespace {

constexpr int ListWidth = 300;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int RightMargin = 12;
constexpr int DeviceTop = 10;
constexpr int FirmwareTop = 36;
constexpr int BevelTop = 64;
constexpr int BevelHeight = 2;
constexpr int PromptTop = 74;
constexpr int ListTop = 100;
constexpr int ExplanationTop = 232;
constexpr int LineHeight = 22;
constexpr int ExplanationHeight = 96;
// What a text box needs beyond its line's advance so as not to break it.
constexpr int LineSlack = 8;

} // namespace

TLayout Layout(TSize APage, const ITextMeasure& AMeasure)
{
    // The list is centred on the page and shifted right by the indent: (612 - 300) / 2 + 20 = 176.
    const int listLeft = (APage.Width - ListWidth) / 2 + ListIndent;
    const int widest = AMeasure.NaturalSize(Explanation).Width + LineSlack;
    // The text column starts at the list's unindented edge (156) and moves left only as far as the
    // explanation needs, never past the 12 margin. A 500-wide line gives 612 - 12 - 508 = 92, a
    // 400-wide one keeps 156, and one wider than the page clamps to 12; the list itself stays at
    // listLeft.
    const int left = std::max(RightMargin, std::min(listLeft - ListIndent, APage.Width - RightMargin - widest));
    // Every text box then runs to the right margin, 444 wide when left is 156.
    const int stretch = APage.Width - left - RightMargin;
    return {
        {&Device, {left, DeviceTop, stretch, LineHeight}},
        {&Firmware, {left, FirmwareTop, stretch, LineHeight}},
        {&Bevel, {left, BevelTop, stretch, BevelHeight}},
        {&Prompt, {left, PromptTop, stretch, LineHeight}},
        {&Choices, {listLeft, ListTop, ListWidth, ListHeight}},
        {&Explanation, {left, ExplanationTop, stretch, ExplanationHeight}},
    };
}

} // namespace select_work_type

namespace address {

namespace {

constexpr int Left = 40;
constexpr int EditLeft = 150;
constexpr int EditWidth = 170;
constexpr int NoteLeft = EditLeft + EditWidth + 10;
constexpr int NoteOffset = 4;
constexpr int RowHeight = 34;
constexpr int ModeTop = 12;
constexpr int ModeRowHeight = 26;
constexpr int LabelHeight = 24;
constexpr int DefaultsWidth = 300;
constexpr int DefaultsHeight = 27;

} // namespace

// The page size is unused; rows stack down from 12 by constants and measured natural sizes.
TLayout Layout(TSize /*APage*/, TVariant AVariant, const ITextMeasure& AMeasure)
{
    TLayout layout;
    int top = ModeTop;
    // With the mode choice the two radio buttons stand at 12 and 38, leaving top at 64.
    if (AVariant.ModeChoice)
        for (const TControl* mode : {&Dynamic, &Static}) {
            layout.push_back(Natural(*mode, Left, top, AMeasure));
            top += ModeRowHeight;
        }
    // A half row (13) before the address rows, which start at 77 with the mode choice and at 25
    // without it.
    top += ModeRowHeight / 2;
    const int addressTop = top;
    // Labels span from Left to the edits, 110 wide; each row advances 34, so from 77 the mask and
    // gateway rows follow at 111 and 145.
    for (const auto& [Label, Edit] :
         {std::pair{&AddressLabel, &Address}, std::pair{&MaskLabel, &Mask}, std::pair{&GatewayLabel, &Gateway}}) {
        layout.push_back({Label, {Left, top, EditLeft - Left, LabelHeight}});
        layout.push_back({Edit, {EditLeft, top, EditWidth, LabelHeight}});
        top += RowHeight;
    }
    // The notes stand right of the edits at 330, nudged 4 down to line up with the address row
    // and, two rows lower, the gateway row; the mask row gets none.
    if (AVariant.AddressNotes) {
        layout.push_back(Natural(AddressNote, NoteLeft, addressTop + NoteOffset, AMeasure));
        layout.push_back(Natural(GatewayNote, NoteLeft, addressTop + 2 * RowHeight + NoteOffset, AMeasure));
    }
    // With the mode choice: proxy at 179, the defaults button (at least 300 wide) at 213, then a
    // row and a half more to the hint at 264.
    layout.push_back(Natural(Proxy, Left, top, AMeasure));
    top += RowHeight;
    layout.push_back({&Defaults, {Left, top, FittedButtonWidth(Defaults, DefaultsWidth, AMeasure), DefaultsHeight}});
    top += RowHeight + RowHeight / 2;
    layout.push_back(Natural(Hint, Left, top, AMeasure));
    return layout;
}

} // namespace address

namespace work_progress {

namespace {

constexpr int Margin = 16;
constexpr int StatusTop = 16;
constexpr int StatusHeight = 32;
constexpr int Gap = 8;
constexpr int StopWidth = 75;
constexpr int StopHeight = 25;
constexpr int ResultTop = 64;
constexpr int ResultHeight = 24;
constexpr int DetailsTop = 92;
constexpr int DetailsHeight = 84;
constexpr int FinalHeight = 20;
constexpr int FinalBottomMargin = 8;

} // namespace

TLayout Layout(TSize APage, const ITextMeasure& AMeasure)
{
    const int w = APage.Width;
    // Stop is fitted and anchored to the right margin: 600 - 16 - 75 = 509 with its design width.
    const int stopWidth = FittedButtonWidth(Stop, StopWidth, AMeasure);
    const int stopLeft = w - Margin - stopWidth;
    // The status starts right of the indicator, 16 + 33 + 8 = 57, and ends a gap before Stop, 444
    // wide.
    const int statusLeft = Margin + BusyIndicatorSize.Width + Gap;
    // The last hint's top, 260 - 8 - 20 = 232; the exit hint sits one line above it at 212.
    const int newDeviceTop = APage.Height - FinalBottomMargin - FinalHeight;
    // Stop is centred on the status line's height: 16 + (32 - 25) / 2 = 19, rounded down.
    return {
        {&Progress, {Margin, StatusTop, BusyIndicatorSize.Width, BusyIndicatorSize.Height}},
        {&Status, {statusLeft, StatusTop, stopLeft - Gap - statusLeft, StatusHeight}},
        {&Stop, {stopLeft, StatusTop + (StatusHeight - StopHeight) / 2, stopWidth, StopHeight}},
        {&Result, {Margin, ResultTop, w - 2 * Margin, ResultHeight}},
        {&Details, {Margin, DetailsTop, w - 2 * Margin, DetailsHeight}},
        {&ExitHint, {Margin, newDeviceTop - FinalHeight, w - 2 * Margin, FinalHeight}},
        {&NewDeviceHint, {Margin, newDeviceTop, w - 2 * Margin, FinalHeight}},
    };
}

} // namespace work_progress

namespace check_proxy {

namespace {

constexpr int Left = 40;
constexpr int RightMargin = 16;
constexpr int InstalledTop = 24;
constexpr int StartedTop = 56;
constexpr int RecommendationTop = 96;
constexpr int RecommendationHeight = 48;
constexpr int HintTop = 170;
constexpr int LineHeight = 24;

} // namespace

// Nothing here depends on text; every line spans 594 - 40 - 16 = 538 on the design page.
TLayout Layout(TSize APage, const ITextMeasure& /*AMeasure*/)
{
    const int stretch = APage.Width - Left - RightMargin;
    return {
        {&Installed, {Left, InstalledTop, stretch, LineHeight}},
        {&Started, {Left, StartedTop, stretch, LineHeight}},
        {&Recommendation, {Left, RecommendationTop, stretch, RecommendationHeight}},
        {&Hint, {Left, HintTop, stretch, LineHeight}},
    };
}

} // namespace check_proxy

namespace select_wifi_mode {

namespace {

constexpr int ListWidth = 520;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int PromptTop = 16;
constexpr int ListTop = 46;
constexpr int LineHeight = 22;

} // namespace

TLayout Layout(TSize APage, const ITextMeasure& /*AMeasure*/)
{
    // (600 - 520) / 2 + 20 = 60 on the design page.
    const int listLeft = (APage.Width - ListWidth) / 2 + ListIndent;
    // The prompt starts at the list's unindented edge, 40, and its width 600 - 60 + 20 = 560
    // carries it to the page's right edge.
    return {
        {&Prompt, {listLeft - ListIndent, PromptTop, APage.Width - listLeft + ListIndent, LineHeight}},
        {&Choices, {listLeft, ListTop, ListWidth, ListHeight}},
    };
}

} // namespace select_wifi_mode

namespace wifi_point {

namespace {

constexpr int Left = 40;
constexpr int EditLeft = 230;
constexpr int EditWidth = 260;
constexpr int EditHeight = 26;
constexpr int NameTop = 24;
constexpr int PasswordTop = 64;
constexpr int HintTop = 120;

} // namespace

// Fixed positions; the labels span the 190 up to the edits, and only the hint's size comes from
// its text.
TLayout Layout(TSize /*APage*/, const ITextMeasure& AMeasure)
{
    return {
        {&NameLabel, {Left, NameTop, EditLeft - Left, EditHeight}},
        {&Name, {EditLeft, NameTop, EditWidth, EditHeight}},
        {&PasswordLabel, {Left, PasswordTop, EditLeft - Left, EditHeight}},
        {&Password, {EditLeft, PasswordTop, EditWidth, EditHeight}},
        Natural(Hint, Left, HintTop, AMeasure),
    };
}

} // namespace wifi_point

namespace adapter_dialog {

namespace {

constexpr int Left = 16;
constexpr int Indent = 40;
// 494 of the 526-wide client, a 16 margin on each side.
constexpr int TextWidth = ClientSize.Width - 2 * Left;
constexpr int StatusTop = 12;
constexpr int StatusHeight = 66;
constexpr int DefaultTop = 90;
constexpr int DefaultHeight = 46;
constexpr int CustomTop = 144;
constexpr int AddressTop = 176;
constexpr int MaskTop = 208;
constexpr int EditLeft = 200;
constexpr int EditWidth = 170;
constexpr int EditHeight = 24;
constexpr int ButtonsTop = 264;
constexpr int ApplyWidth = 273;
constexpr int CancelWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;

} // namespace

TLayout Layout(const ITextMeasure& AMeasure)
{
    const int applyWidth = FittedButtonWidth(Apply, ApplyWidth, AMeasure);
    const int cancelWidth = FittedButtonWidth(Cancel, CancelWidth, AMeasure);
    // Apply and Cancel grow leftwards from a fixed right edge: with design widths 526 - 16 - 75 -
    // 8 - 273 = 154, and Cancel ends at 510, 16 from the right.
    const int applyLeft = ClientSize.Width - Left - cancelWidth - ButtonGap - applyWidth;
    return {
        {&Status, {Left, StatusTop, TextWidth, StatusHeight}},
        {&Default, {Left, DefaultTop, TextWidth, DefaultHeight}},
        Natural(Custom, Left, CustomTop, AMeasure),
        {&AddressLabel, {Indent, AddressTop, EditLeft - Indent, EditHeight}},
        {&Address, {EditLeft, AddressTop, EditWidth, EditHeight}},
        {&MaskLabel, {Indent, MaskTop, EditLeft - Indent, EditHeight}},
        {&Mask, {EditLeft, MaskTop, EditWidth, EditHeight}},
        {&Apply, {applyLeft, ButtonsTop, applyWidth, ButtonHeight}},
        {&Cancel, {applyLeft + applyWidth + ButtonGap, ButtonsTop, cancelWidth, ButtonHeight}},
    };
}

} // namespace adapter_dialog

} // namespace design
