#include "qt/fmuCheckProxy.h"

#include <QLabel>
#include <QResizeEvent>

#include "qt/PageControls.h"
#include "engine/ServiceManager.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 594;
constexpr int PageHeight = 228;
constexpr int Left = 40;
constexpr int RightMargin = 16;
constexpr int InstalledTop = 24;
constexpr int StartedTop = 56;
constexpr int RecommendationTop = 96;
constexpr int RecommendationHeight = 48;
constexpr int InfoTop = 170;
constexpr int LineHeight = 24;

constexpr const char* Unknown = "...";

void SetStatus(QLabel& ALabel, const char* AText, TColor AColor)
{
    ALabel.setText(UiText(AText));
    SetTextColor(ALabel, AColor);
}

} // namespace

TfmCheckProxy::TfmCheckProxy()
    : TParamPage("Проверка состояния службы ferrolink (Socks5 сервер)", QSize(PageWidth, PageHeight))
{
    const QFont Bold16 = UiFont("Arial", 16, true);
    lblServiceInstalled = MakeLabel(this, "lblServiceInstalled", Unknown, Bold16);
    lblServiceStarted = MakeLabel(this, "lblServiceStarted", Unknown, Bold16);
    lblRecomendation = MakeLabel(this, "lblRecomendation", "", UiFont("Arial", 15));
    lblRecomendation->setWordWrap(true);
    lblRecomendation->hide();
    lblInfo = MakeLabel(this, "lblInfo", "Для перехода к настройке ККТ нажмите \"Далее\"", Bold16);
}

void TfmCheckProxy::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int Stretch = width() - Left - RightMargin;
    lblServiceInstalled->setGeometry(Left, InstalledTop, Stretch, LineHeight);
    lblServiceStarted->setGeometry(Left, StartedTop, Stretch, LineHeight);
    lblRecomendation->setGeometry(Left, RecommendationTop, Stretch, RecommendationHeight);
    lblInfo->setGeometry(Left, InfoTop, Stretch, LineHeight);
}

void TfmCheckProxy::ResetView()
{
    Controller().EnablePrev(false);
    lblRecomendation->hide();
    SetStatus(*lblServiceInstalled, Unknown, clBlack);
    SetStatus(*lblServiceStarted, Unknown, clBlack);
    ProcessMessages();
}

void TfmCheckProxy::FormShow()
{
    ResetView();
}

void TfmCheckProxy::OnPageShow()
{
    ResetView();
    if (!IsServiceInstalled(ProxyServiceName)) {
        SetStatus(*lblServiceInstalled, "Служба ferrolink не установлена", clRed);
        SetStatus(*lblServiceStarted, "Служба ferrolink не запущена", clRed);
        lblRecomendation->setText(
            UiText("Для корректной передачи данных установите службу ferrolink (Входит в состав инсталлятора)"));
        lblRecomendation->show();
        return;
    }
    bool Running = IsServiceRunning(ProxyServiceName);
    if (!Running) {
        SetStatus(*lblServiceInstalled, "Служба ferrolink установлена", clGreen);
        SetStatus(*lblServiceStarted, "Запуск службы ferrolink...", clBlack);
        ProcessMessages();
        Running = StartServiceWait(ProxyServiceName);
    }
    SetStatus(*lblServiceInstalled, "Служба ferrolink установлена", clGreen);
    if (Running)
        SetStatus(*lblServiceStarted, "Служба ferrolink запущена", clGreen);
    else
        SetStatus(*lblServiceStarted, "Не удалось запустить службу ferrolink. Переустановите приложение", clRed);
    lblRecomendation->hide();
}

void TfmCheckProxy::Next()
{
    auto& C = Controller();
    if (C.WorkType == wtWifi) {
        C.NextPageClass = PageClass<TfmSetupWifiPoint>();
        return;
    }
    ConfirmSettingsOrAbort();
    C.NextPageClass = PageClass<TfmWorkProgress>();
}
