/*
 * Lets the user enter a Wi-Fi network's name and password for the presenter. Two labelled edit
 * fields and a hint are placed by the design::wifi_point layout; each edit is sent to the
 * presenter, and Render copies the presenter's view back into the fields.
 */
#include "win32/SetupWifiPointPage.h"

#include "flow/Texts.h"
#include "win32/ControlIds.h"

namespace layout = design::wifi_point;

namespace {

constexpr DWORD LabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
// ES_AUTOHSCROLL lets a name or password longer than the box be typed; ES_PASSWORD is added only
// for the password field.
constexpr DWORD EditStyle = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

} // namespace

TSetupWifiPointPage::TSetupWifiPointPage(TWifiPointPresenter& APresenter, TStep AStep)
    : TPageView(AStep, layout::Size), FPresenter(APresenter)
{
}

void TSetupWifiPointPage::CreateControls()
{
    auto& controls = Controls();
    lbl1 = controls.Label(texts::PointNameLabel, ciLbl1, layout::NameLabel, LabelStyle);
    edtPointName = controls.Add(L"EDIT", "", EditStyle, ciEdtPointName, layout::Name, WS_EX_CLIENTEDGE);
    lbl2 = controls.Label(texts::PointPasswordLabel, ciLbl2, layout::PasswordLabel, LabelStyle);
    edtPointPassword =
        controls.Add(L"EDIT", "", EditStyle | ES_PASSWORD, ciEdtPointPassword, layout::Password, WS_EX_CLIENTEDGE);
    lbl5 = controls.Label(texts::EnterSettingsHint, ciLbl5, layout::Hint);
}

design::TLayout TSetupWifiPointPage::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TSetupWifiPointPage::OnCommand(int AId, int ACode)
{
    // Only text changes are acted on, and only while TakesInput holds. The whole text of the
    // changed field is read and passed to the matching setter.
    if (ACode != EN_CHANGE || !TakesInput())
        return;
    if (AId == ciEdtPointName)
        FPresenter.SetName(ControlText(edtPointName));
    else if (AId == ciEdtPointPassword)
        FPresenter.SetPassword(ControlText(edtPointPassword));
}

void TSetupWifiPointPage::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        UpdateControlText(edtPointName, view.Name);
        UpdateControlText(edtPointPassword, view.Password);
    });
}
