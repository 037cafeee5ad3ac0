#include "qt/fmuSearchDevice.h"

#include <memory>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include "log/LogFile.h"
#include "qt/PageControls.h"
#include "qt/fmuAdapterParamsDlg.h"
#include "qt/fmuSelectWorkType.h"
#include "engine/AnnouncementPort.h"
#include "engine/SearchDevice.Page.h"
#include "engine/SerialPort.Utils.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"
#include "qt/Images.h"
#include "qt/UiText.h"
#include "qt/UserDialogs.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 260;
constexpr int Margin = 16;
constexpr int StatusTop = 10;
constexpr int StatusHeight = 32;
constexpr int ListTop = 48;
constexpr int ButtonsBottomMargin = 10;
constexpr int ButtonWidth = 150;
constexpr int ButtonHeight = 28;
constexpr int ButtonGap = 8;
constexpr int ListButtonsGap = 10;
constexpr int SerialNumberColumnWidth = 150;

constexpr int UpdateIntervalMs = 100;
constexpr int ColumnModel = 0;
constexpr int ColumnSerial = 1;
constexpr int ColumnConnection = 2;

constexpr const char* SearchingText = "Поиск подключенных ККТ ...";
constexpr const char* FinishedText = "Поиск завершен";
constexpr const char* WarningCaption = "Внимание!";

} // namespace

TfmSearchDevice::TfmSearchDevice() : TParamPage("Поиск подключенных ККТ", QSize(PageWidth, PageHeight))
{
    lblStatus = MakeLabel(this, "lblStatus", "Поиск подключенных ККТ...", UiFont("Arial", 16, true));
    gifProgress = new TProgressAnimation(this);
    gifProgress->setObjectName(QStringLiteral("gifProgress"));
    gifProgress->hide();

    lvDevices = new QTreeWidget(this);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setFont(UiFont("Arial", 14));
    lvDevices->setColumnCount(3);
    lvDevices->setHeaderLabels({UiText("Модель"), UiText("ЗН"), UiText("Тип подключения")});
    lvDevices->setRootIsDecorated(false);
    lvDevices->setItemsExpandable(false);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDevices->header()->setStretchLastSection(false);
    lvDevices->setColumnWidth(ColumnSerial, SerialNumberColumnWidth);
    // The selection stays as visible as with the focus when the list loses it.
    QPalette Keep = lvDevices->palette();
    Keep.setColor(QPalette::Inactive, QPalette::Highlight, Keep.color(QPalette::Active, QPalette::Highlight));
    Keep.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  Keep.color(QPalette::Active, QPalette::HighlightedText));
    lvDevices->setPalette(Keep);

    btnStop = new QPushButton(UiText("Остановить поиск"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStart = new QPushButton(UiText("Повторить поиск"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    for (auto* Button : {btnStop, btnStart}) {
        Button->setAutoDefault(false);
        Button->setFocusPolicy(Qt::TabFocus);
    }
    lblNext = MakeLabel(this, "lblNext", "Выберите устройство и нажмите \"Далее...\"", UiFont("Arial", 14, true));
    lblNext->hide();

    Timer.setInterval(UpdateIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStartClick(); }); });
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, [this] { lvDevicesSelectItem(); });
    connect(lvDevices, &QTreeWidget::itemClicked, this, [this] { lvDevicesSelectItem(); });
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, [this] { lvDevicesDblClick(); });
}

TfmSearchDevice::~TfmSearchDevice()
{
    Timer.stop();
    FSearch.Stop();
}

void TfmSearchDevice::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int W = width();
    const int H = height();
    gifProgress->move(W - Margin - gifProgress->width(), StatusTop);
    lblStatus->setGeometry(Margin, StatusTop, gifProgress->x() - Margin, StatusHeight);
    const int ButtonsTop = H - ButtonsBottomMargin - ButtonHeight;
    lvDevices->setGeometry(Margin, ListTop, W - 2 * Margin, ButtonsTop - ListButtonsGap - ListTop);
    btnStop->setGeometry(Margin, ButtonsTop, ButtonWidth, ButtonHeight);
    btnStart->setGeometry(Margin + ButtonWidth + ButtonGap, ButtonsTop, ButtonWidth, ButtonHeight);
    const int HintLeft = btnStart->x() + ButtonWidth + ButtonGap;
    lblNext->setGeometry(HintLeft, ButtonsTop, W - Margin - HintLeft, ButtonHeight);
    lblNext->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TfmSearchDevice::OnPageShow()
{
    Controller().EnableNext(false);
    if (DriverAssigned())
        Driver().Disconnect();
    Start();
    Timer.start();
}

void TfmSearchDevice::Start()
{
    FManualStop = false;
    ShowProgress(true);
    btnStart->setEnabled(false);
    btnStop->setEnabled(true);
    lblNext->hide();

    lvDevices->clear();
    FFoundDevices.Clear();
    FSearch.Clear();

    TSerialPorts Ports;
    Ports.EnumerateSerialPorts();
    AddSearchEngines(FSearch, Ports, AnnouncementPort());
    Timer.start();
    FSearch.Start();
}

void TfmSearchDevice::Stop()
{
    FManualStop = true;
    FSearch.Stop();
}

void TfmSearchDevice::UpdateView()
{
    for (std::size_t I = 0; I < FSearch.Count(); ++I)
        for (const auto& Record : FSearch[I].Devices())
            AddFoundDevice(Record);

    if (!FSearch.Finished()) {
        lblStatus->setText(UiText(SearchingText));
        btnStart->setEnabled(false);
        ShowSelectionState();
        return;
    }

    ShowProgress(false);
    lblStatus->setText(UiText(FinishedText));
    btnStart->setEnabled(true);
    btnStop->setEnabled(false);
    ShowSelectionState();
    Timer.stop();

    if (lvDevices->topLevelItemCount() == 0 && CollectAdapters() > 0) {
        if (FAdapters.size() > 1)
            UserDialogs().ShowWarning(this, WarningCaption, SeveralAdaptersWarning);
        std::string IP;
        std::string Mask;
        if (ExecuteAdapterParamsDlg(IP, Mask) == AdapterDialogApply) {
            ConfigureAdapters(IP, Mask);
            btnStartClick();
        }
    } else if (lvDevices->topLevelItemCount() == 0 && !FManualStop) {
        UserDialogs().ShowMessage(this, NoDeviceFoundMessage);
    }
}

void TfmSearchDevice::AddFoundDevice(const TSearchDeviceRec& ARecord)
{
    if (!FFoundDevices.AddItemUnique(ARecord))
        return;
    auto* Row = new QTreeWidgetItem(lvDevices);
    Row->setData(ColumnModel, Qt::UserRole, static_cast<qulonglong>(FFoundDevices.Count() - 1));
    Row->setText(ColumnModel, UiText(ARecord.Name));
    Row->setText(ColumnSerial, UiText(ARecord.SerialNumber));
    Row->setText(ColumnConnection, UiText(ConnectionText(ARecord)));
    lvDevices->resizeColumnToContents(ColumnModel);
    lvDevices->resizeColumnToContents(ColumnConnection);
    // Only a register on a serial port is surely the one at this PC; one on the network may be
    // any register of the shop.
    if (!HasSelection() && ARecord.ConnectionType == ConnectionTypeSerial)
        Row->setSelected(true);
}

int TfmSearchDevice::CollectAdapters()
{
    FAdapters = ::CollectAdapters();
    return static_cast<int>(FAdapters.size());
}

void TfmSearchDevice::ConfigureAdapters(const std::string& AIP, const std::string& AMask)
{
    GlobalLogFile().Debug("ConfigureAdapters IP: " + AIP + ", Mask: " + AMask);
    lblStatus->setText(UiText("Настройка адаптера..."));
    btnStop->setEnabled(false);
    btnStart->setEnabled(false);
    ShowProgress(true);
    ProcessMessages();
    struct TFinally {
        TfmSearchDevice& Page;
        ~TFinally()
        {
            Page.btnStop->setEnabled(false);
            Page.btnStart->setEnabled(true);
            Page.ShowProgress(false);
        }
    } Finally{*this};
    if (!FAdapters.empty())
        SetAdapterStaticIP(FAdapters.front(), AIP, AMask);
}

void TfmSearchDevice::Next()
{
    RunSearchNext([this] {
        Timer.stop();
        Stop();
        ShowProgress(false);

        Controller().NextPageClass = PageClass<TfmSelectWorkType>();
        Driver().Disconnect();

        const auto Selected = lvDevices->selectedItems();
        if (Selected.isEmpty() || FFoundDevices.Count() == 0)
            return;
        const auto Position = Selected.front()->data(ColumnModel, Qt::UserRole).toULongLong();
        if (Position >= FFoundDevices.Count())
            return;
        const TSearchDeviceRec Record = FFoundDevices[static_cast<std::size_t>(Position)];
        IdentifyDevice(Record);
    });
}

void TfmSearchDevice::Prev()
{
    Stop();
    Timer.stop();
    Controller().EnableNext(true);
}

void TfmSearchDevice::Home()
{
    Controller().EnableNext(true);
    Timer.stop();
    Stop();
}

void TfmSearchDevice::CloseEvent()
{
    Stop();
}

bool TfmSearchDevice::HasSelection() const
{
    return !lvDevices->selectedItems().isEmpty();
}

void TfmSearchDevice::ShowSelectionState()
{
    const bool Selected = HasSelection();
    Controller().EnableNext(Selected);
    lblNext->setVisible(Selected);
}

void TfmSearchDevice::ShowProgress(bool AVisible)
{
    gifProgress->setVisible(AVisible);
    if (AVisible)
        gifProgress->Start();
    else
        gifProgress->Stop();
}

void TfmSearchDevice::TimerTimer()
{
    // A failure to give the adapter its address ends here, in the application's error box.
    RunGuarded([this] { UpdateView(); });
}

void TfmSearchDevice::btnStartClick()
{
    Stop();
    Start();
}

void TfmSearchDevice::btnStopClick()
{
    Stop();
}

void TfmSearchDevice::lvDevicesSelectItem()
{
    if (isVisible())
        ShowSelectionState();
}

void TfmSearchDevice::lvDevicesDblClick()
{
    Controller().Next();
}
