/*
 * Lets the user enter a Wi-Fi network's name and password for the presenter, on a page sized and
 * placed with fixed pixel constants. CreateControls makes two labelled edits and a hint with fixed
 * fonts, Layout puts them at fixed positions, OnCommand forwards edits, and Render copies the
 * view's name and password back into the edits.
 */
#include "flow/Texts.h"
#include "win32/ControlIds.h"
#include "win32/Pages.h"

namespace {

// The page is 600 by 200. Labels run from Left to EditLeft, which is 230 - 40 = 190 wide, and
// edits run 260 wide from x 230 to 490.
constexpr int PageWidth = 600;
constexpr int PageHeight = 200;
constexpr int Left = 40;
constexpr int EditLeft = 230;
constexpr int EditWidth = 260;
constexpr int EditHeight = 26;
// The name row sits at y 24 and the password row at 64, which leaves 14 pixels between the two
// 26-high boxes. The hint sits at 120.
constexpr int NameTop = 24;
constexpr int PasswordTop = 64;
constexpr int HintTop = 120;
constexpr TFontSpec Bold16{L"Arial", 16, true};
constexpr TFontSpec EditFont{L"Tahoma", 15, true};
constexpr DWORD LabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
constexpr DWORD EditStyle = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

} // namespace

TWifiPointPage::TWifiPointPage(TWifiPointPresenter& APresenter, TStep AStep)
    : TPageView(AStep, SIZE{PageWidth, PageHeight}), FPresenter(APresenter)
{
}

void TWifiPointPage::CreateControls()
{
    auto& controls = Controls();
    lbl1 = controls.Add(L"STATIC", texts::PointNameLabel, LabelStyle, ciLbl1, Bold16);
    edtPointName = controls.Add(L"EDIT", "", EditStyle, ciEdtPointName, EditFont, WS_EX_CLIENTEDGE);
    lbl2 = controls.Add(L"STATIC", texts::PointPasswordLabel, LabelStyle, ciLbl2, Bold16);
    edtPointPassword =
        controls.Add(L"EDIT", "", EditStyle | ES_PASSWORD, ciEdtPointPassword, EditFont, WS_EX_CLIENTEDGE);
    lbl5 = controls.Label(texts::EnterSettingsHint, ciLbl5, Bold16);
}

// The given size is ignored, so every control gets the same position at every layout. The hint is
// given only a position, through PlaceFitted.
void TWifiPointPage::Layout(int /*AWidth*/, int /*AHeight*/)
{
    auto& controls = Controls();
    controls.Place(lbl1, Left, NameTop, EditLeft - Left, EditHeight);
    controls.Place(edtPointName, EditLeft, NameTop, EditWidth, EditHeight);
    controls.Place(lbl2, Left, PasswordTop, EditLeft - Left, EditHeight);
    controls.Place(edtPointPassword, EditLeft, PasswordTop, EditWidth, EditHeight);
    controls.PlaceFitted(lbl5, Left, HintTop);
}

void TWifiPointPage::OnCommand(int AId, int ACode)
{
    // Only text changes are acted on, and only while TakesInput holds; the changed field's whole
    // text goes to the presenter.
    if (ACode != EN_CHANGE || !TakesInput())
        return;
    if (AId == ciEdtPointName)
        FPresenter.SetName(ControlText(edtPointName));
    else if (AId == ciEdtPointPassword)
        FPresenter.SetPassword(ControlText(edtPointPassword));
}

void TWifiPointPage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        UpdateControlText(edtPointName, view.Name);
        UpdateControlText(edtPointPassword, view.Password);
    });
}
