#include "qt/fmuSelectWorkType.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include <fmt/format.h>

#include "qt/PageControls.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSetupEthernetParams.h"
#include "qt/fmuSetupNCMParams.h"
#include "qt/fmuSetupRNDISParams.h"
#include "engine/untDriver.h"
#include "core/Abort.h"
#include "core/OrvaneError.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 612;
constexpr int PageHeight = 336;
constexpr int ListWidth = 300;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int RightMargin = 12;
constexpr int DeviceTop = 10;
constexpr int FirmwareTop = 36;
constexpr int BevelTop = 64;
constexpr int InfoTop = 74;
constexpr int ListTop = 100;
constexpr int MemoTop = 232;
constexpr int LineHeight = 22;
constexpr int MemoHeight = 96;

struct TWorkTypeRow {
    const char* Text;
    TWorkType Value;
};

const TWorkTypeRow RowNCM{"NCM", wtNCM};
const TWorkTypeRow RowRNDIS{"RNDIS", wtRNDIS};
const TWorkTypeRow RowEthernet{"Ethernet", wtEthernet};
const TWorkTypeRow RowWifi{"Wi-Fi", wtWifi};

struct TDeviceOffer {
    std::vector<TWorkTypeRow> Rows;
    const char* Explanation;
};

TDeviceOffer OfferFor(TDeviceType AType)
{
    switch (AType) {
    case dtNXP:
        return {{RowRNDIS, RowEthernet},
                "*RNDIS обеспечивает TCP/IP соединение по USB интерфейсу\r\n"
                "*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ"};
    case dtMH:
        return {{RowNCM, RowRNDIS, RowEthernet},
                "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\r\n"
                "*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ"};
    case dtW:
        return {{RowNCM, RowRNDIS, RowEthernet, RowWifi},
                "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\r\n"
                "*Ethernet и Wifi требуют наличия соответствующего интерфейса в настраиваемой ККТ"};
    case dtUnknown:
        break;
    }
    return {{}, ""};
}

std::string DateText(const TKassorDate& ADate)
{
    return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(ADate.day()), static_cast<unsigned>(ADate.month()),
                       static_cast<int>(ADate.year()));
}

} // namespace

TfmSelectWorkType::TfmSelectWorkType() : TParamPage("Выберите тип работы", QSize(PageWidth, PageHeight))
{
    const QFont Font16 = UiFont("Arial", 16);
    lblDevice = MakeLabel(this, "lblDevice", "", Font16);
    lblFirmware = MakeLabel(this, "lblFirmware", "", Font16);
    bvl = new QFrame(this);
    bvl->setObjectName(QStringLiteral("bvl"));
    bvl->setFrameShape(QFrame::HLine);
    bvl->setFrameShadow(QFrame::Sunken);
    lblInfo = MakeLabel(this, "lblInfo", "Выберите интерфейс, который нужно настроить:", Font16);
    listBox = new TChoiceList(this, "listBox");
    memInfo = new QPlainTextEdit(this);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setFrameShape(QFrame::NoFrame);
    memInfo->setFont(UiFont("Arial", 15));
    memInfo->setFocusPolicy(Qt::NoFocus);
    QPalette Face = memInfo->palette();
    Face.setColor(QPalette::Base, Face.color(QPalette::Window));
    memInfo->setPalette(Face);
    connect(listBox, &QListWidget::itemDoubleClicked, this, [] { Controller().Next(); });
}

void TfmSelectWorkType::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int ListLeft = (width() - ListWidth) / 2 + ListIndent;
    const int Left = ListLeft - ListIndent;
    const int Stretch = width() - Left - RightMargin;
    listBox->setGeometry(ListLeft, ListTop, ListWidth, ListHeight);
    lblDevice->setGeometry(Left, DeviceTop, Stretch, LineHeight);
    lblFirmware->setGeometry(Left, FirmwareTop, Stretch, LineHeight);
    bvl->setGeometry(Left, BevelTop, Stretch, 2);
    lblInfo->setGeometry(Left, InfoTop, Stretch, LineHeight);
    memInfo->setGeometry(Left, MemoTop, Stretch, MemoHeight);
}

void TfmSelectWorkType::OnPageShow()
{
    memInfo->clear();
    listBox->clear();
    ProcessMessages();

    auto& D = Driver();
    std::string Description;
    {
        TDriverDisconnect Disconnect;
        CheckDriverResult(D.GetDeviceMetrics());
        Description = D.UDescription();
        CheckDriverResult(D.GetECRStatus());
        lblFirmware->setText(UiText("Версия прошивки: " + DateText(D.ECRSoftDate()) + " [" + D.ECRSoftVersion() + "]"));
    }

    const auto Offer = OfferFor(Controller().DeviceParams.GetDeviceType());
    for (const auto& Row : Offer.Rows)
        listBox->AddChoice(Row.Text, Row.Value);
    memInfo->setPlainText(UiText(Offer.Explanation));
    listBox->SelectValue(Controller().WorkType);
    listBox->setFocus();

    lblDevice->setText(UiText(Description + ", зав. номер " + Controller().DeviceConnectionParams.SerialNumber));
}

void TfmSelectWorkType::Next()
{
    int Value = 0;
    if (!listBox->SelectedValue(Value))
        Abort();
    auto& C = Controller();
    switch (Value) {
    case wtNCM:
        C.WorkType = wtNCM;
        C.NextPageClass = PageClass<TfmSetupNCMParams>();
        break;
    case wtRNDIS:
        C.WorkType = wtRNDIS;
        C.NextPageClass = PageClass<TfmSetupRNDISParams>();
        break;
    case wtEthernet:
        C.WorkType = wtEthernet;
        C.NextPageClass = PageClass<TfmSetupEthernetParams>();
        break;
    case wtWifi:
        CheckWifiModule();
        C.WorkType = wtWifi;
        C.NextPageClass = PageClass<TfmSelectWifiMode>();
        break;
    default:
        Abort();
    }
}

void TfmSelectWorkType::CheckWifiModule()
{
    std::int32_t State = 0;
    {
        TDriverDisconnect Disconnect;
        State = ReadTableInteger(kkttables::CommunicationTable, kkttables::FirstRow, kkttables::WifiStateField);
    }
    if (State == kkttables::WifiNoModule)
        throw EOrvaneError("В данном устройстве отсутствует Wi-Fi модуль");
}
