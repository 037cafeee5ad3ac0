// The windows' one design: every control of every page and dialog lies inside its window (and
// inside the panel it is drawn on) and overlaps no other, at the design size and in the page area
// the main window gives, with the wizard's own texts; buttons fit their texts; the work type's
// text column; the busy indicator's turn.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "flow/PageDesign.h"
#include "flow/Texts.h"

namespace {

using namespace design;
using enum TControlKind;

// Text sizes roughly as a toolkit gives them in Arial or Tahoma: an average glyph of 0.5 em (0.55
// bold), lines of 1.2 em, a button's frame or a mark 24 px more.
class TEstimatedMeasure : public ITextMeasure {
public:
    // The texts are keyed by control name. Any control the layout measures must have an entry
    // here.
    explicit TEstimatedMeasure(std::map<std::string, std::string> ATexts) : FTexts(std::move(ATexts)) {}

    // A line's width is its count of UTF-8 characters times the glyph width, plus a frame. The
    // height is the line count times 1.2 em, plus one pixel. For example, a button text of 40 'W'
    // with a 5.5 px glyph gives 40 × 5.5 + 24 = 244 px.
    TSize NaturalSize(const TControl& AControl) const override
    {
        const auto found = FTexts.find(AControl.Name);
        if (found == FTexts.end()) {
            // A control without a text fails the test but still gets an empty size, so the layout
            // can finish and report any further faults.
            ADD_FAILURE() << "no text for " << AControl.Name;
            return {};
        }
        int widest = 0;
        int lines = 1;
        int column = 0;
        for (std::size_t i = 0; i < found->second.size(); ++i) {
            const auto byte = static_cast<unsigned char>(found->second[i]);
            if (byte == '\n') {
                ++lines;
                column = 0;
            } else if (byte != '\r' && (byte & 0xC0) != 0x80) {
                widest = std::max(widest, ++column);
            }
        }
        const double glyph = (AControl.Font.Bold ? 0.55 : 0.5) * AControl.Font.PixelSize;
        const int frame =
            AControl.Kind == ckButton || AControl.Kind == ckRadioButton || AControl.Kind == ckCheckBox ? 24 : 0;
        // Both sizes are truncated toward zero after the scaling.
        return {static_cast<int>(widest * glyph) + frame, static_cast<int>(lines * 1.2 * AControl.Font.PixelSize) + 1};
    }

private:
    std::map<std::string, std::string> FTexts;
};

// What is laid out: a page (in its design size and in the page areas the main window gives),
// the main window or the dialog (in their client sizes).
enum class TWindow { wdPage, wdMainWindow, wdDialog };

// Layout is given the size to lay out in and the measure. DesignSize is the first size each case
// is checked at.
struct TDesignCase {
    const char* Name;
    TWindow Window;
    TSize DesignSize;
    std::map<std::string, std::string> Texts;
    std::function<TLayout(TSize, const ITextMeasure&)> Layout;
};

// The longest explanation is chosen by bytes, not glyphs, over all four families, so the work type
// page is checked with its largest text.
const std::string LongestExplanation = [] {
    std::string longest;
    for (const auto type : {dtNXP, dtMH, dtW, dtUnknown})
        if (std::string text = texts::OfferExplanation(type); text.size() > longest.size())
            longest = text;
    return longest;
}();

// The list holds eight single cases, then one address case for each of the four combinations of
// mode choice and notes, then the main window once with each pair of button texts: fourteen in
// all.
std::vector<TDesignCase> AllDesigns()
{
    // The text maps name only the controls a layout measures. The proxy check and Wi-Fi mode pages
    // have empty maps, so their layouts must not ask the measure for anything, or NaturalSize
    // fails the test.
    std::vector<TDesignCase> cases{
        {"connect device",
         TWindow::wdPage,
         connect_device::Size,
         {{"lbl1", texts::ConnectInstructions}},
         connect_device::Layout},
        {"search device",
         TWindow::wdPage,
         search_device::Size,
         {{"btnStop", texts::StopSearchButton}, {"btnStart", texts::RepeatSearchButton}},
         search_device::Layout},
        {"work type",
         TWindow::wdPage,
         select_work_type::Size,
         {{"memInfo", LongestExplanation}},
         select_work_type::Layout},
        {"work progress",
         TWindow::wdPage,
         work_progress::Size,
         {{"btnStop", texts::StopButton}},
         work_progress::Layout},
        {"proxy check", TWindow::wdPage, check_proxy::Size, {}, check_proxy::Layout},
        {"Wi-Fi mode", TWindow::wdPage, select_wifi_mode::Size, {}, select_wifi_mode::Layout},
        {"Wi-Fi network", TWindow::wdPage, wifi_point::Size, {{"lbl5", texts::EnterSettingsHint}}, wifi_point::Layout},
        {"adapter dialog",
         TWindow::wdDialog,
         adapter_dialog::ClientSize,
         {{"rbCustom", texts::AdapterCustomChoice},
          {"btnApply", texts::AdapterApplyButton},
          {"btnCancel", texts::CancelButton}},
         [](TSize, const ITextMeasure& AMeasure) { return adapter_dialog::Layout(AMeasure); }},
    };
    // This map is shared by every address variant. It holds every measured control, including ones
    // a variant may leave out.
    const std::map<std::string, std::string> addressTexts{
        {"rbDynamicIP", texts::DynamicAddress}, {"rbStaticIP", texts::StaticAddress},
        {"lbl4", texts::DeviceAddressNote},     {"lbl6", texts::AdapterAddressNote},
        {"chkProxy", texts::UseProxy},          {"btnDefault", texts::DefaultsButton},
        {"lbl5", texts::EnterSettingsHint},
    };
    for (const bool modeChoice : {false, true})
        for (const bool notes : {false, true})
            cases.push_back({modeChoice ? (notes ? "address, modes and notes" : "address, modes")
                                        : (notes ? "address, notes" : "address"),
                             TWindow::wdPage, address::Size, addressTexts,
                             [modeChoice, notes](TSize APage, const ITextMeasure& AMeasure) {
                                 // The two flags go to address::Layout in order: mode choice
                                 // first, then notes.
                                 return address::Layout(APage, {modeChoice, notes}, AMeasure);
                             }});
    // The buttons are checked with both pairs of texts they may carry, because a longer Next text
    // can widen its button.
    for (const auto& [Back, Next] :
         {std::pair{texts::BackButton, texts::NextButton}, std::pair{texts::ExitButton, texts::NewDeviceButton}})
        cases.push_back({"main window",
                         TWindow::wdMainWindow,
                         main_window::ClientSize,
                         {{"btnPrev", Back}, {"btnNext", Next}},
                         main_window::Layout});
    return cases;
}

// Whether APanel is AControl's panel or one its panel is drawn on.
bool DrawnOn(const TControl& AControl, const TControl& APanel)
{
    // The walk follows the Within chain outward. A control is never drawn on itself, so a control
    // compared with itself gives false.
    for (const TControl* within = AControl.Within; within != nullptr; within = within->Within)
        if (within == &APanel)
            return true;
    return false;
}

// The search is linear, returning the first entry for the control, or nullptr if it was not laid
// out. Callers that know the control is laid out dereference the result directly.
const TPlaced* Find(const TLayout& ALayout, const TControl* AControl)
{
    for (const auto& placed : ALayout)
        if (placed.Control == AControl)
            return &placed;
    return nullptr;
}

// Every pair is checked once, because j starts past i. A control and a panel it sits in, directly
// or further out, are exempt from the overlap check since they must overlap. Containment is
// checked against the direct panel only; each panel is checked against its own, which covers the
// outer ones.
void ExpectInsideAndApart(const TLayout& ALayout, TSize AWindow)
{
    const TRect window{0, 0, AWindow.Width, AWindow.Height};
    for (std::size_t i = 0; i < ALayout.size(); ++i) {
        const auto& [Control, Box] = ALayout[i];
        EXPECT_GT(Box.Width, 0) << Control->Name;
        EXPECT_GT(Box.Height, 0) << Control->Name;
        EXPECT_TRUE(window.Contains(Box)) << Control->Name << " leaves the window";
        if (Control->Within != nullptr) {
            const TPlaced* panel = Find(ALayout, Control->Within);
            // ASSERT_NE leaves only this helper call, so the other cases of the test still run.
            ASSERT_NE(panel, nullptr) << Control->Name << "'s panel is not laid out";
            EXPECT_TRUE(panel->Box.Contains(Box)) << Control->Name << " leaves " << panel->Control->Name;
        }
        for (std::size_t j = i + 1; j < ALayout.size(); ++j) {
            const auto& other = ALayout[j];
            if (DrawnOn(*Control, *other.Control) || DrawnOn(*other.Control, *Control))
                continue;
            EXPECT_FALSE(Box.Overlaps(other.Box)) << Control->Name << " overlaps " << other.Control->Name;
        }
    }
}

TEST(PageDesign, EveryControlLiesInsideItsWindowAndOverlapsNoOther)
{
    // The main window grows to hold the largest page: that is the page area every page gets.
    TSize grown = main_window::ClientSize;
    // GrownClient is folded over every page size. A page that fits leaves the size unchanged, so
    // the result holds the largest page in both width and height.
    for (const auto page : {connect_device::Size, search_device::Size, select_work_type::Size, address::Size,
                            work_progress::Size, check_proxy::Size, select_wifi_mode::Size, wifi_point::Size})
        grown = main_window::GrownClient(grown, page);
    const TRect site = main_window::SiteBox(grown);
    // Pages are checked at their design size and in the grown page area, and the main window at
    // its client size and grown. The dialog adds no second size, so it is checked at its client
    // size only.
    for (const auto& Case : AllDesigns()) {
        std::vector<TSize> sizes{Case.DesignSize};
        if (Case.Window == TWindow::wdPage)
            sizes.push_back({site.Width, site.Height});
        else if (Case.Window == TWindow::wdMainWindow)
            sizes.push_back(grown);
        for (const TSize size : sizes) {
            SCOPED_TRACE(testing::Message() << Case.Name << " at " << size.Width << "x" << size.Height);
            const TLayout layout = Case.Layout(size, TEstimatedMeasure(Case.Texts));
            // An empty layout would pass every check in ExpectInsideAndApart without testing
            // anything.
            ASSERT_FALSE(layout.empty());
            ExpectInsideAndApart(layout, size);
        }
    }
}

TEST(PageDesign, TheMainWindowGrowsForALargerPageOnly)
{
    const TRect site = main_window::SiteBox(main_window::ClientSize);
    // The page area starts 41 px down and is 730 × 302. Above and below it the client keeps 107
    // rows, so a page 302 high but 800 wide grows the client to 800 × 409.
    EXPECT_EQ(site, (TRect{0, 41, 730, 302}));
    EXPECT_EQ(main_window::GrownClient(main_window::ClientSize, {600, 260}), main_window::ClientSize);
    EXPECT_EQ(main_window::GrownClient(main_window::ClientSize, select_work_type::Size), (TSize{730, 443}));
    EXPECT_EQ(main_window::GrownClient(main_window::ClientSize, {800, 302}), (TSize{800, 409}));
}

// A button is as wide as designed, wider for a text that needs more, and what follows it in its
// row moves along; Back and Next stay centred.
TEST(PageDesign, ButtonsFitTheirTexts)
{
    struct TCase {
        const char* Name;
        std::string Stop;
        int StopWidth;
    };
    // The short text fits within the designed 150 px. The long one measures 40 × 5.5 + 24 = 244
    // px, which is more.
    const TCase Cases[] = {
        {"short text keeps the design width", "Стоп", 150},
        // 40 glyphs of 5.5 px and the frame.
        {"long text widens and moves the next", std::string(40, 'W'), 244},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TEstimatedMeasure measure({{"btnStop", Case.Stop}, {"btnStart", "Старт"}});
        const TLayout layout = search_device::Layout(search_device::Size, measure);
        const TRect stop = Find(layout, &search_device::Stop)->Box;
        const TRect start = Find(layout, &search_device::Start)->Box;
        EXPECT_EQ(stop.Width, Case.StopWidth);
        // Buttons in a row keep an 8 px gap, so the start button and the hint after it move right
        // by as much as stop grows.
        EXPECT_EQ(start.Left, stop.Right() + 8);
        EXPECT_EQ(Find(layout, &search_device::NextHint)->Box.Left, start.Right() + 8);
    }

    // Next is tried with its real text and with 60 'W', which is far wider than the 132 px design
    // width, so the widened case is covered.
    for (const auto& next : {std::string(texts::NextButton), std::string(60, 'W')}) {
        SCOPED_TRACE(next);
        const TEstimatedMeasure measure({{"btnPrev", texts::BackButton}, {"btnNext", next}});
        const TLayout layout = main_window::Layout(main_window::ClientSize, measure);
        const TRect back = Find(layout, &main_window::Back)->Box;
        const TRect nextBox = Find(layout, &main_window::Next)->Box;
        EXPECT_EQ(back.Width, 132);
        EXPECT_EQ(nextBox.Width, std::max(132, measure.NaturalSize(main_window::Next).Width));
        const TRect panel = Find(layout, &main_window::NavButtons)->Box;
        // The button panel sits centred in the client, allowing one pixel where the leftover width
        // is odd.
        EXPECT_LE(std::abs(panel.Left - (main_window::ClientSize.Width - panel.Right())), 1);
        // The gap from the panel's left edge to Back equals the gap from Next to the panel's right
        // edge, even when Next is wider than Back.
        EXPECT_EQ(back.Left - panel.Left, panel.Right() - nextBox.Right());
    }
}

// The texts stand beside the centred list, and move left only as far as the explanation's widest
// line needs, never past the margin.
TEST(PageDesign, TheWorkTypeTextColumnMakesRoomForTheExplanation)
{
    struct TCase {
        const char* Name;
        std::string Explanation;
        TSize Page;
        int Left;
    };
    // The page is 612 wide with 12 px margins. On a 730 page the centred list moves by (730 − 612)
    // / 2 = 59, so the column starts at 156 + 59 = 215. Sixty glyphs of 7.5 px need 450 + 8,
    // giving 612 − 12 − 458 = 142. Two hundred glyphs would go past the page, so the column stops
    // at the 12 px margin.
    const TCase Cases[] = {
        {"short: beside the list", "NCM", select_work_type::Size, 156},
        {"short on a wider page", "NCM", {730, 368}, 215},
        // 60 glyphs of 7.5 px and the slack.
        {"wide line: moved left", std::string(60, 'x'), select_work_type::Size, 612 - 12 - (450 + 8)},
        {"wider than the page: at the margin", std::string(200, 'x'), select_work_type::Size, 12},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TEstimatedMeasure measure({{"memInfo", Case.Explanation}});
        const TLayout layout = select_work_type::Layout(Case.Page, measure);
        // The five texts share one column: each has the same left edge and ends at the right
        // margin.
        for (const TControl* text : {&select_work_type::Device, &select_work_type::Firmware, &select_work_type::Bevel,
                                     &select_work_type::Prompt, &select_work_type::Explanation}) {
            const TRect box = Find(layout, text)->Box;
            EXPECT_EQ(box.Left, Case.Left) << text->Name;
            EXPECT_EQ(box.Right(), Case.Page.Width - 12) << text->Name;
        }
    }
}

TEST(PageDesign, TheBusyIndicatorTurnsOnceInItsFrames)
{
    // The angle is linear in the frame: frame 0 is 0°, the middle frame is 180°, and the frame
    // count itself is a full turn.
    EXPECT_EQ(BusyFrameDegrees(0), 0.0);
    EXPECT_EQ(BusyFrameDegrees(BusyIndicatorFrames / 2), 180.0);
    EXPECT_EQ(BusyFrameDegrees(BusyIndicatorFrames), 360.0);
    // The image must fit within the indicator's shorter side, so it is not clipped while it turns.
    EXPECT_LE(BusyImageSize, std::min(BusyIndicatorSize.Width, BusyIndicatorSize.Height));
}

} // namespace
