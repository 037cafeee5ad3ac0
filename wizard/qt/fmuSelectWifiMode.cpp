#include "qt/fmuSelectWifiMode.h"

#include <QLabel>
#include <QResizeEvent>

#include "qt/PageControls.h"
#include "qt/fmuSetupWifiParams.h"
#include "qt/fmuSetupWifiPoint.h"
#include "qt/fmuWorkProgress.h"
#include "engine/untDriver.h"
#include "core/Abort.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 200;
constexpr int ListWidth = 520;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int InfoTop = 16;
constexpr int ListTop = 46;
constexpr int LineHeight = 22;

struct TModeRow {
    const char* Text;
    std::int32_t Mode;
};

constexpr TModeRow ModeRows[] = {
    {"Wi-Fi в режиме энергосбережения (рекомендуется)", WiFiModePowerSaving},
    {"Wi-Fi без режима энергосбережения (для старых роутеров)", WiFiModeNoPowerSaving},
    {"Wi-Fi в режиме точки доступа (раздача Wi-Fi)", WiFiModeAccessPoint},
    {"Выключить Wi-Fi", WiFiModeOff},
};

} // namespace

TfmSelectWifiMode::TfmSelectWifiMode() : TParamPage("Настройка Wi-Fi модуля", QSize(PageWidth, PageHeight))
{
    lblInfo = MakeLabel(this, "lblInfo", "Выберите режим использования Wi-Fi модуля:", UiFont("Arial", 16));
    listBox = new TChoiceList(this, "listBox");
    connect(listBox, &QListWidget::itemDoubleClicked, this, [] { Controller().Next(); });
}

void TfmSelectWifiMode::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int ListLeft = (width() - ListWidth) / 2 + ListIndent;
    listBox->setGeometry(ListLeft, ListTop, ListWidth, ListHeight);
    lblInfo->setGeometry(ListLeft - ListIndent, InfoTop, width() - ListLeft + ListIndent, LineHeight);
}

void TfmSelectWifiMode::OnPageShow()
{
    listBox->clear();
    ProcessMessages();
    std::int32_t Mode = 0;
    {
        TDriverDisconnect Disconnect;
        Mode = ReadTableInteger(kkttables::CommunicationTable, kkttables::FirstRow, kkttables::WifiModeField);
    }
    for (const auto& Row : ModeRows)
        listBox->AddChoice(Row.Text, Row.Mode);
    listBox->SelectValue(Mode);
    listBox->setFocus();
}

void TfmSelectWifiMode::Next()
{
    int Mode = 0;
    if (!listBox->SelectedValue(Mode))
        Abort();
    auto& C = Controller();
    C.WiFiMode = Mode;
    switch (Mode) {
    case WiFiModePowerSaving:
    case WiFiModeNoPowerSaving:
        C.NextPageClass = PageClass<TfmSetupWifiParams>();
        break;
    case WiFiModeAccessPoint:
        C.NextPageClass = PageClass<TfmSetupWifiPoint>();
        break;
    default:
        C.NextPageClass = PageClass<TfmWorkProgress>();
        break;
    }
}
