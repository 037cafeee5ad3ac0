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

constexpr int ClientWidth = 730;
constexpr int ClientHeight = 409;
constexpr int TopHeight = 41;
constexpr int BottomHeight = 66;
constexpr int BevelHeight = 2;
constexpr int ImageButtonWidth = 41;
constexpr int ImageButtonHeight = 34;
constexpr int ImageButtonMargin = 8;
constexpr int ImageButtonTop = 16;
constexpr int ButtonsWidth = 297;
constexpr int ButtonsHeight = 51;
constexpr int ButtonsTop = 8;
constexpr int NavButtonWidth = 132;
constexpr int NavButtonHeight = 33;
constexpr int NavButtonTop = 9;
constexpr int PrevButtonLeft = 10;
constexpr int NavButtonGap = ButtonsWidth - 2 * PrevButtonLeft - 2 * NavButtonWidth;
constexpr int CaptionIndent = 12;
constexpr QSize IconSize(24, 24);
// How often the window asks the flow whether its slow work has ended.
constexpr int TaskPollMs = 20;

QPushButton* MakeButton(QWidget* AParent, const char* AName, const char* AText, int AWidth, int AHeight)
{
    auto* button = new QPushButton(UiText(AText), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setFixedSize(AWidth, AHeight);
    button->setAutoDefault(false);
    return button;
}

QFrame* MakeBevel(QWidget* AParent, const char* AName)
{
    auto* bevel = new QFrame(AParent);
    bevel->setObjectName(QString::fromLatin1(AName));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

} // namespace

TfmMain::TfmMain(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(UiText(texts::WindowTitle()));
    CreateControls();
    resize(ClientWidth, ClientHeight);
    LayoutControls();
    FFlow = std::make_unique<TWizardFlow>(FDriver.Session(), FDialogs, FRunner);
    FPages = std::make_unique<TParamPages>();
    CreatePages();
    FFlow->SetView(this);
    FTaskTimer.setInterval(TaskPollMs);
    connect(&FTaskTimer, &QTimer::timeout, this, [this] { FFlow->Poll(); });
}

TfmMain::~TfmMain()
{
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
    pnlTop = new QLabel(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setAutoFillBackground(true);
    pnlTop->setBackgroundRole(QPalette::Base);
    pnlTop->setFont(UiFont("Arial", 15, true));
    pnlTop->setIndent(CaptionIndent);
    bvl2 = MakeBevel(this, "bvl2");

    pnlSite = new QWidget(this);
    pnlSite->setObjectName(QStringLiteral("pnlSite"));

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    bvl1 = MakeBevel(pnlBottom, "bvl1");

    btnHome = MakeButton(pnlBottom, "btnHome", "", ImageButtonWidth, ImageButtonHeight);
    btnHome->setIcon(ImageIcon(imHome));
    btnHome->setIconSize(IconSize);
    btnHome->setToolTip(UiText(texts::HomeHint));

    pnlButtons = new QWidget(pnlBottom);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedSize(ButtonsWidth, ButtonsHeight);
    btnPrev = MakeButton(pnlButtons, "btnPrev", texts::BackButton, NavButtonWidth, NavButtonHeight);
    btnNext = MakeButton(pnlButtons, "btnNext", texts::NextButton, NavButtonWidth, NavButtonHeight);
    btnNext->setDefault(true);
    FitNavButtons();

    btnMenu = MakeButton(pnlBottom, "btnMenu", "", ImageButtonWidth, ImageButtonHeight);
    btnMenu->setIcon(ImageIcon(imSettings));
    btnMenu->setIconSize(IconSize);
    btnMenu->setToolTip(UiText(texts::SettingsHint));
    btnMenu->hide();

    connect(btnNext, &QPushButton::clicked, this, [this] { FFlow->PressNext(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { FFlow->PressPrev(); });
    connect(btnHome, &QPushButton::clicked, this, [this] { FFlow->PressHome(); });
}

void TfmMain::LayoutControls()
{
    const int w = width();
    const int h = height();
    pnlTop->setGeometry(0, 0, w, TopHeight - BevelHeight);
    bvl2->setGeometry(0, TopHeight - BevelHeight, w, BevelHeight);
    pnlSite->setGeometry(0, TopHeight, w, h - TopHeight - BottomHeight);
    pnlBottom->setGeometry(0, h - BottomHeight, w, BottomHeight);
    bvl1->setGeometry(0, 0, w, BevelHeight);
    btnHome->move(ImageButtonMargin, ImageButtonTop);
    btnMenu->move(w - ImageButtonMargin - ImageButtonWidth, ImageButtonTop);
    pnlButtons->move((w - pnlButtons->width()) / 2, ButtonsTop);
    if (auto* page = VisiblePage())
        page->setGeometry(pnlSite->rect());
}

void TfmMain::FitNavButtons()
{
    const int prevWidth = FitWidth(*btnPrev, NavButtonWidth);
    const int nextWidth = FitWidth(*btnNext, NavButtonWidth);
    btnPrev->setFixedSize(prevWidth, NavButtonHeight);
    btnNext->setFixedSize(nextWidth, NavButtonHeight);
    btnPrev->move(PrevButtonLeft, NavButtonTop);
    btnNext->move(PrevButtonLeft + prevWidth + NavButtonGap, NavButtonTop);
    pnlButtons->setFixedSize(btnNext->x() + nextWidth + PrevButtonLeft, ButtonsHeight);
    pnlButtons->move((width() - pnlButtons->width()) / 2, ButtonsTop);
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
    presenter.SetOnChange([page] { page->Render(); });
    page->SetOwner(FPages.get());
    page->setParent(pnlSite);
    page->hide();
    const QSize design = page->DesignSize();
    const int growWidth = std::max(0, design.width() - pnlSite->width());
    const int growHeight = std::max(0, design.height() - pnlSite->height());
    if (growWidth > 0 || growHeight > 0) {
        resize(width() + growWidth, height() + growHeight);
        LayoutControls();
    }
    page->setGeometry(pnlSite->rect());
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
    FitNavButtons();
    pnlTop->setText(UiText(frame.Caption));
    SetTextColor(*pnlTop, frame.CaptionColor);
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
