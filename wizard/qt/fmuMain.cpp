/*
 * The main window: a caption bar, a site where one page at a time shows, and a bottom bar with
 * Home, Back, Next and a hidden settings button. The constructor makes the controls, then the
 * flow, then one page for each step in AllSteps, and each presenter's change notice renders its
 * page. The flow drives the window through SwitchPage, FrameChanged and CloseWindow, and a timer
 * polls it while it is busy. The flow starts on the first show; the destructor unhooks the view
 * and the notices before it waits for background work and frees the pages and the flow.
 */
#include "qt/fmuMain.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "flow/AddressPresenter.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WorkProgressPresenter.h"
#include "qt/Images.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"
#include "qt/UserDialogs.h"
#include "qt/fmuCheckProxy.h"
#include "qt/fmuConnectDevice.h"
#include "qt/fmuSearchDevice.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupEthernetParams.h"
#include "qt/fmuSetupNCMParams.h"
#include "qt/fmuSetupRNDISParams.h"
#include "qt/fmuSetupWifiParams.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"

namespace {

namespace layout = design::main_window;

QPushButton* MakeButton(QWidget* AParent, const design::TControl& AControl, const char* AText)
{
    auto* button = Designed(new QPushButton(UiText(AText), AParent), AControl);
    // With autoDefault off, focus does not make a button the default; keyPressEvent decides what
    // Enter presses.
    button->setAutoDefault(false);
    return button;
}

QPushButton* MakeImageButton(QWidget* AParent, const design::TControl& AControl, TImage AImage, const char* AHint)
{
    auto* button = MakeButton(AParent, AControl, "");
    button->setIcon(ImageIcon(AImage));
    // The icon is square, ImageButtonIconSize pixels on each side.
    button->setIconSize(QSize(layout::ImageButtonIconSize, layout::ImageButtonIconSize));
    button->setToolTip(UiText(AHint));
    return button;
}

QFrame* MakeBevel(QWidget* AParent, const design::TControl& AControl)
{
    auto* bevel = Designed(new QFrame(AParent), AControl);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

} // namespace

TfmMain::TfmMain(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(UiText(texts::WindowTitle()));
    // Order matters: the pages need the flow's presenters, so CreatePages follows FFlow, and
    // SetView comes last so the flow only talks to a window whose pages all exist.
    CreateControls();
    resize(layout::ClientSize.Width, layout::ClientSize.Height);
    LayoutControls();
    FFlow = std::make_unique<TWizardFlow>(FDriver.Session(), FDialogs, FRunner);
    FPages = std::make_unique<TParamPages>();
    CreatePages();
    FFlow->SetView(this);
    FTaskTimer.setInterval(TWizardFlow::PollIntervalMs);
    // Poll runs only while the timer runs, which FrameChanged starts and stops from the flow's
    // Busy state.
    connect(&FTaskTimer, &QTimer::timeout, this, [this] { FFlow->Poll(); });
}

TfmMain::~TfmMain()
{
    // Polling stops and the flow and every presenter are unhooked from this window before anything
    // is freed, so no notice reaches a page being deleted.
    FTaskTimer.stop();
    FFlow->SetView(nullptr);
    for (const auto step : AllSteps)
        FFlow->Presenter(step).SetOnChange(nullptr);
    // A slow read still running ends before its pages go; the progress page's task is waited for
    // as the flow goes, and only then is the driver released (FDriver goes last).
    FRunner.Wait();
    FPages.reset();
    FFlow.reset();
}

void TfmMain::CreateControls()
{
    pnlTop = Designed(new QLabel(this), layout::Caption);
    // The Base role with auto fill paints the caption bar in the text-box background rather than
    // the window face.
    pnlTop->setAutoFillBackground(true);
    pnlTop->setBackgroundRole(QPalette::Base);
    pnlTop->setIndent(layout::CaptionIndent);
    bvl2 = MakeBevel(this, layout::CaptionBevel);
    pnlSite = Designed(new QWidget(this), layout::Site);
    pnlBottom = Designed(new QWidget(this), layout::BottomBar);
    // The bevel and the Home and Settings buttons lie in the bottom bar and Back and Next lie in
    // pnlButtons; PlaceWidgets takes every box in the window's coordinates.
    bvl1 = MakeBevel(pnlBottom, layout::BottomBevel);
    btnHome = MakeImageButton(pnlBottom, layout::Home, imHome, texts::HomeHint);
    pnlButtons = Designed(new QWidget(pnlBottom), layout::NavButtons);
    btnPrev = MakeButton(pnlButtons, layout::Back, texts::BackButton);
    btnNext = MakeButton(pnlButtons, layout::Next, texts::NextButton);
    btnNext->setDefault(true);
    btnMenu = MakeImageButton(pnlBottom, layout::Settings, imSettings, texts::SettingsHint);
    // The settings button stays hidden, though FrameChanged still sets its enabled state from
    // frame.SettingsEnabled.
    btnMenu->hide();

    connect(btnNext, &QPushButton::clicked, this, [this] { FFlow->PressNext(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { FFlow->PressPrev(); });
    connect(btnHome, &QPushButton::clicked, this, [this] { FFlow->PressHome(); });
}

void TfmMain::LayoutControls()
{
    PlaceWidgets(*this, layout::Layout({width(), height()}, TWidgetMeasure(*this)));
    // No page is sized here before the flow has a visible step, nor during construction while
    // FFlow or FPages is still null.
    if (auto* page = VisiblePage())
        page->setGeometry(pnlSite->rect());
}

void TfmMain::CreatePages()
{
    for (const auto step : AllSteps)
        CreatePage(step);
}

void TfmMain::CreatePage(TStep AStep)
{
    // One view per step, no default: a step without its page does not build.
    using enum TStep;
    switch (AStep) {
    case stConnectDevice:
        return AddPage<TfmConnectDevice, TConnectDevicePresenter>(AStep);
    case stSearchDevice:
        return AddPage<TfmSearchDevice, TSearchDevicePresenter>(AStep);
    case stSelectWorkType:
        return AddPage<TfmSelectWorkType, TSelectWorkTypePresenter>(AStep);
    case stSetupNCMParams:
        return AddPage<TfmSetupNCMParams, TAddressPresenter>(AStep);
    case stSetupRNDISParams:
        return AddPage<TfmSetupRNDISParams, TAddressPresenter>(AStep);
    case stSetupEthernetParams:
        return AddPage<TfmSetupEthernetParams, TAddressPresenter>(AStep);
    case stWorkProgress:
        return AddPage<TfmWorkProgress, TWorkProgressPresenter>(AStep);
    case stCheckProxy:
        return AddPage<TfmCheckProxy, TCheckProxyPresenter>(AStep);
    case stSelectWifiMode:
        return AddPage<TfmSelectWifiMode, TSelectWifiModePresenter>(AStep);
    case stSetupWifiPoint:
        return AddPage<TfmSetupWifiPoint, TWifiPointPresenter>(AStep);
    case stSetupWifiParams:
        return AddPage<TfmSetupWifiParams, TAddressPresenter>(AStep);
    }
}

template <typename TPage, typename TPresenter>
void TfmMain::AddPage(TStep AStep)
{
    auto& presenter = FFlow->PresenterAs<TPresenter>(AStep);
    auto* page = new TPage(presenter);
    // The notice captures the raw page pointer; the destructor clears every notice before FPages
    // deletes the pages.
    presenter.SetOnChange([page] { page->Render(); });
    page->SetOwner(FPages.get());
    // Once it is a child of pnlSite, the page shows inside the site and is hidden until SwitchPage
    // shows it.
    page->setParent(pnlSite);
    page->hide();
    // The window grows to hold the page; when it does, the controls are laid out again so that
    // pnlSite's rect is current before the page takes it.
    const design::TSize client{width(), height()};
    const design::TSize grown = layout::GrownClient(client, {page->DesignSize().width(), page->DesignSize().height()});
    if (grown != client) {
        resize(grown.Width, grown.Height);
        LayoutControls();
    }
    page->setGeometry(pnlSite->rect());
    // The first render shows the presenter's state before any change notice arrives.
    page->Render();
}

TParamPage* TfmMain::PageOf(TStep AStep) const
{
    return FPages->PageOf(AStep);
}

std::optional<TStep> TfmMain::VisibleStep() const
{
    return FFlow->VisibleStep();
}

TParamPage* TfmMain::VisiblePage() const
{
    const auto visible = FFlow ? FFlow->VisibleStep() : std::nullopt;
    return visible && FPages ? PageOf(*visible) : nullptr;
}

void TfmMain::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    // FShown makes Start run only on the first show; a later hide and show does not start the flow
    // again.
    if (!FShown) {
        FShown = true;
        FFlow->Start();
    }
}

void TfmMain::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutControls();
}

void TfmMain::SwitchPage(std::optional<TStep> AOld, TStep ANew)
{
    // The old page is hidden before the new one is shown, so only one page is visible at a time.
    if (AOld)
        PageOf(*AOld)->hide();
    auto* page = PageOf(ANew);
    page->setGeometry(pnlSite->rect());
    page->show();
}

void TfmMain::FrameChanged()
{
    const auto& frame = FFlow->Frame();
    btnNext->setEnabled(FFlow->NextUsable());
    btnPrev->setEnabled(FFlow->PrevUsable());
    btnHome->setEnabled(FFlow->HomeUsable());
    btnMenu->setEnabled(frame.SettingsEnabled);
    btnNext->setText(UiText(frame.NextText));
    btnPrev->setText(UiText(frame.PrevText));
    // The layout is redone after the Next and Back texts change, because the layout measures
    // widgets by their texts.
    LayoutControls();
    pnlTop->setText(UiText(frame.Caption));
    SetTextColor(*pnlTop, frame.CaptionColor);
    // The poll timer runs only while the flow reports it is busy.
    if (FFlow->Busy())
        FTaskTimer.start();
    else
        FTaskTimer.stop();
}

void TfmMain::CloseWindow()
{
    close();
}

void TfmMain::closeEvent(QCloseEvent* AEvent)
{
    // Every close, from the title bar or from CloseWindow, asks ConfirmExit first; declining
    // ignores the event and the window stays open.
    if (!FDialogs.ConfirmExit()) {
        AEvent->ignore();
        return;
    }
    FFlow->CloseEvent();
    AEvent->accept();
}

void TfmMain::keyPressEvent(QKeyEvent* AEvent)
{
    const bool enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    // Other keys, and Enter with any modifier, go to QWidget's own handling.
    if (!enter || AEvent->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(AEvent);
        return;
    }
    // Enter presses the focused button, otherwise the default one.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled())
        focused->click();
    else if (btnNext->isEnabled())
        btnNext->click();
}
