#include "qt/fmuMain.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include "qt/fmuCheckProxy.h"
#include "qt/fmuConnectDevice.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupEthernetParams.h"
#include "qt/fmuSetupNCMParams.h"
#include "qt/fmuSetupRNDISParams.h"
#include "qt/fmuSetupWifiParams.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"
#include "qt/fmuSearchDevice.h"
#include "engine/untDriver.h"
#include "qt/Images.h"
#include "qt/UiText.h"
#include "qt/UserDialogs.h"
#include "core/VersionInfo.h"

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
constexpr int NextButtonLeft = ButtonsWidth - PrevButtonLeft - NavButtonWidth;
constexpr int CaptionIndent = 12;
constexpr QSize IconSize(24, 24);

constexpr const char* BackText = "< Назад";
constexpr const char* NextText = "Далее >";

QPushButton* MakeButton(QWidget* AParent, const char* AName, const char* AText, int AWidth, int AHeight)
{
    auto* Button = new QPushButton(UiText(AText), AParent);
    Button->setObjectName(QString::fromLatin1(AName));
    Button->setFixedSize(AWidth, AHeight);
    Button->setAutoDefault(false);
    return Button;
}

QFrame* MakeBevel(QWidget* AParent, const char* AName)
{
    auto* Bevel = new QFrame(AParent);
    Bevel->setObjectName(QString::fromLatin1(AName));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    return Bevel;
}

} // namespace

TfmMain::TfmMain(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(UiText("Vantrel orvane " + FileVersionText() + " (" + PlatformBitsText() + ")"));
    CreateControls();
    resize(ClientWidth, ClientHeight);
    LayoutControls();
    FPages = std::make_unique<TParamPages>();
    FIndex = -1;
    FNextAction = baNext;
    FPrevAction = baPrev;
    Controller().SetWindow(this);
    CreatePages();
}

TfmMain::~TfmMain()
{
    FPages.reset();
    FreeDriver();
    Controller().CurrentPage = nullptr;
    Controller().SetWindow(nullptr);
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
    btnHome->setToolTip(UiText("Вернуться в начало"));

    pnlButtons = new QWidget(pnlBottom);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedSize(ButtonsWidth, ButtonsHeight);
    btnPrev = MakeButton(pnlButtons, "btnPrev", BackText, NavButtonWidth, NavButtonHeight);
    btnNext = MakeButton(pnlButtons, "btnNext", NextText, NavButtonWidth, NavButtonHeight);
    btnPrev->move(PrevButtonLeft, NavButtonTop);
    btnNext->move(NextButtonLeft, NavButtonTop);
    btnNext->setDefault(true);

    btnMenu = MakeButton(pnlBottom, "btnMenu", "", ImageButtonWidth, ImageButtonHeight);
    btnMenu->setIcon(ImageIcon(imSettings));
    btnMenu->setIconSize(IconSize);
    btnMenu->setToolTip(UiText("Настройки драйвера"));
    btnMenu->hide();

    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnHome, &QPushButton::clicked, this, [this] { btnHomeClick(); });
}

void TfmMain::LayoutControls()
{
    const int W = width();
    const int H = height();
    pnlTop->setGeometry(0, 0, W, TopHeight - BevelHeight);
    bvl2->setGeometry(0, TopHeight - BevelHeight, W, BevelHeight);
    pnlSite->setGeometry(0, TopHeight, W, H - TopHeight - BottomHeight);
    pnlBottom->setGeometry(0, H - BottomHeight, W, BottomHeight);
    bvl1->setGeometry(0, 0, W, BevelHeight);
    btnHome->move(ImageButtonMargin, ImageButtonTop);
    btnMenu->move(W - ImageButtonMargin - ImageButtonWidth, ImageButtonTop);
    pnlButtons->move((W - ButtonsWidth) / 2, ButtonsTop);
    if (auto* Page = VisiblePage())
        Page->setGeometry(pnlSite->rect());
}

void TfmMain::CreatePages()
{
    AddPage<TfmConnectDevice>();
    AddPage<TfmSearchDevice>();
    AddPage<TfmSelectWorkType>();
    AddPage<TfmSetupNCMParams>();
    AddPage<TfmSetupRNDISParams>();
    AddPage<TfmSetupEthernetParams>();
    AddPage<TfmWorkProgress>();
    AddPage<TfmCheckProxy>();
    AddPage<TfmSelectWifiMode>();
    AddPage<TfmSetupWifiPoint>();
    AddPage<TfmSetupWifiParams>();
    Controller().CurrentPage = FPages->GetItem(0);
}

template <typename TPage>
void TfmMain::AddPage()
{
    auto* Page = new TPage();
    Page->SetOwner(FPages.get());
    Page->setParent(pnlSite);
    Page->hide();
    const QSize Design = Page->DesignSize();
    const int GrowWidth = std::max(0, Design.width() - pnlSite->width());
    const int GrowHeight = std::max(0, Design.height() - pnlSite->height());
    if (GrowWidth > 0 || GrowHeight > 0) {
        resize(width() + GrowWidth, height() + GrowHeight);
        LayoutControls();
    }
    Page->setGeometry(pnlSite->rect());
}

TParamPage* TfmMain::VisiblePage() const
{
    return FPages && FIndex >= 0 && FIndex < FPages->Count() ? FPages->GetItem(FIndex) : nullptr;
}

void TfmMain::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    if (!FShown) {
        FShown = true;
        ShowPage(0);
    }
}

void TfmMain::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutControls();
}

void TfmMain::ShowPage(int AIndex)
{
    if (AIndex < 0 || AIndex >= FPages->Count() || AIndex == FIndex)
        return;
    EnableNext(true);
    EnablePrev(true);
    EnableHome(true);
    EnableSettings(true);
    if (auto* Old = VisiblePage())
        Old->hide();
    ProcessMessages();
    EnablePrev(AIndex != 0);

    auto* Page = FPages->GetItem(AIndex);
    Page->setGeometry(pnlSite->rect());
    Page->show();
    RunGuarded([Page] { Page->FormShow(); });
    SetCaption(Page->Caption(), clBlack);
    SetPrevButtonText(BackText);
    SetNextButtonText(NextText);
    FPrevAction = baPrev;
    FNextAction = baNext;
    // Recorded before OnPageShow: an error raised there leaves the index naming the one visible
    // page, so that Back, Home and the next switch act on what the user sees.
    FIndex = AIndex;
    RunGuarded([Page] { Page->OnPageShow(); });
    ProcessMessages();
}

int TfmMain::NextPageIndex() const
{
    for (int I = 0; I < FPages->Count(); ++I)
        if (IsPageOfClass(*FPages->GetItem(I), Controller().NextPageClass))
            return I;
    return 0;
}

int TfmMain::PrevPageIndex() const
{
    const auto* Current = Controller().CurrentPage;
    const int Index = Current && Current->PrevPage ? FPages->IndexOf(Current->PrevPage) : -1;
    return Index < 0 ? 0 : Index;
}

void TfmMain::btnNextClick()
{
    if (FNavigating)
        return;
    FNavigating = true;
    const auto Done = qScopeGuard([this] { FNavigating = false; });
    if (FNextAction == baClose) {
        close();
        return;
    }
    auto* Current = Controller().CurrentPage;
    if (!Current || !RunGuarded([Current] { Current->Next(); }))
        return;
    const int Index = NextPageIndex();
    auto* Page = FPages->GetItem(Index);
    Controller().CurrentPage = Page;
    Page->PrevPage = Current;
    ShowPage(Index);
}

void TfmMain::btnPrevClick()
{
    if (FNavigating)
        return;
    FNavigating = true;
    const auto Done = qScopeGuard([this] { FNavigating = false; });
    if (FPrevAction == baClose) {
        close();
        return;
    }
    auto* Current = Controller().CurrentPage;
    if (!Current || !RunGuarded([Current] { Current->Prev(); }))
        return;
    const int Index = PrevPageIndex();
    Controller().CurrentPage = FPages->GetItem(Index);
    ShowPage(Index);
}

void TfmMain::btnHomeClick()
{
    if (FNavigating)
        return;
    FNavigating = true;
    const auto Done = qScopeGuard([this] { FNavigating = false; });
    auto* Current = Controller().CurrentPage;
    if (Current && !RunGuarded([Current] { Current->Home(); }))
        return;
    Controller().Home();
    Controller().CurrentPage = FPages->GetItem(0);
}

void TfmMain::closeEvent(QCloseEvent* AEvent)
{
    if (!UserDialogs().ConfirmExit(this)) {
        AEvent->ignore();
        return;
    }
    FPages->CloseEvent();
    AEvent->accept();
}

void TfmMain::keyPressEvent(QKeyEvent* AEvent)
{
    const bool Enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    if (!Enter || AEvent->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(AEvent);
        return;
    }
    // Enter presses the focused button, otherwise the default one.
    if (auto* Focused = qobject_cast<QPushButton*>(focusWidget()); Focused && Focused->isEnabled())
        Focused->click();
    else if (btnNext->isEnabled())
        btnNext->click();
}

void TfmMain::Next()
{
    if (btnNext->isEnabled())
        btnNextClick();
}

void TfmMain::Prev()
{
    if (btnPrev->isEnabled())
        btnPrevClick();
}

void TfmMain::Home()
{
    Controller().NextPageClass = PageClass<TfmConnectDevice>();
    ShowPage(0);
}

void TfmMain::EnableNext(bool AEnable)
{
    if (btnNext->isEnabled() != AEnable)
        btnNext->setEnabled(AEnable);
}

void TfmMain::EnablePrev(bool AEnable)
{
    if (btnPrev->isEnabled() != AEnable)
        btnPrev->setEnabled(AEnable);
}

void TfmMain::EnableHome(bool AEnable)
{
    btnHome->setEnabled(AEnable);
}

void TfmMain::EnableSettings(bool AEnable)
{
    btnMenu->setEnabled(AEnable);
}

void TfmMain::SetNextButtonText(const std::string& AText)
{
    btnNext->setText(UiText(AText));
}

void TfmMain::SetPrevButtonText(const std::string& AText)
{
    btnPrev->setText(UiText(AText));
}

void TfmMain::SetNextAction(TButtonAction AAction)
{
    FNextAction = AAction;
}

void TfmMain::SetPrevAction(TButtonAction AAction)
{
    FPrevAction = AAction;
}

void TfmMain::SetCaption(const std::string& AText, TColor AFontColor)
{
    pnlTop->setText(UiText(AText));
    SetTextColor(*pnlTop, AFontColor);
}

bool TfmMain::Query(const std::string& AMessage)
{
    return UserDialogs().Query(this, AMessage);
}
