#include "qt/fmuSearchDevice.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include "flow/Texts.h"
#include "qt/Images.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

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

constexpr int ColumnModel = 0;
constexpr int ColumnSerial = 1;
constexpr int ColumnConnection = 2;

} // namespace

TfmSearchDevice::TfmSearchDevice(TSearchDevicePresenter& APresenter)
    : TParamPage(TStep::stSearchDevice, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    lblStatus = MakeLabel(this, "lblStatus", texts::SearchStarting, UiFont("Arial", 16, true));
    gifProgress = new TProgressAnimation(this);
    gifProgress->setObjectName(QStringLiteral("gifProgress"));
    gifProgress->hide();

    lvDevices = new QTreeWidget(this);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setFont(UiFont("Arial", 14));
    lvDevices->setColumnCount(3);
    lvDevices->setHeaderLabels(
        {UiText(texts::ColumnModel), UiText(texts::ColumnSerialNumber), UiText(texts::ColumnConnection)});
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

    btnStop = new QPushButton(UiText(texts::StopSearchButton), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStart = new QPushButton(UiText(texts::RepeatSearchButton), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    for (auto* Button : {btnStop, btnStart}) {
        Button->setAutoDefault(false);
        Button->setFocusPolicy(Qt::TabFocus);
    }
    lblNext = MakeLabel(this, "lblNext", texts::ChooseDeviceHint, UiFont("Arial", 14, true));
    lblNext->hide();

    Timer.setInterval(TSearchDevicePresenter::PollIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { FPresenter.Tick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { FPresenter.StopSearch(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { FPresenter.StartSearch(); });
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!TakesInput() || !isVisible())
            return;
        const auto Selected = lvDevices->selectedItems();
        FPresenter.Select(Selected.isEmpty() ? std::nullopt
                                             : std::optional<std::size_t>(static_cast<std::size_t>(
                                                   lvDevices->indexOfTopLevelItem(Selected.front()))));
    });
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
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

void TfmSearchDevice::Render()
{
    Rendering([this] {
        const auto& View = FPresenter.View();
        if (View.Polling && !Timer.isActive())
            Timer.start();
        else if (!View.Polling)
            Timer.stop();
        lblStatus->setText(UiText(View.Status));
        gifProgress->setVisible(View.ProgressVisible);
        if (View.ProgressVisible && !gifProgress->Running())
            gifProgress->Start();
        else if (!View.ProgressVisible)
            gifProgress->Stop();
        btnStop->setEnabled(View.StopEnabled);
        btnStart->setEnabled(View.StartEnabled);
        lblNext->setVisible(View.HintVisible);
        RenderRows();
    });
}

void TfmSearchDevice::RenderRows()
{
    const auto& Rows = FPresenter.View().Rows;
    if (static_cast<std::size_t>(lvDevices->topLevelItemCount()) > Rows.size())
        lvDevices->clear();
    for (auto I = static_cast<std::size_t>(lvDevices->topLevelItemCount()); I < Rows.size(); ++I) {
        auto* Row = new QTreeWidgetItem(lvDevices);
        Row->setText(ColumnModel, UiText(Rows[I].Model));
        Row->setText(ColumnSerial, UiText(Rows[I].SerialNumber));
        Row->setText(ColumnConnection, UiText(Rows[I].Connection));
        lvDevices->resizeColumnToContents(ColumnModel);
        lvDevices->resizeColumnToContents(ColumnConnection);
    }
    const auto Selected = FPresenter.View().Selected;
    for (int I = 0; I < lvDevices->topLevelItemCount(); ++I)
        lvDevices->topLevelItem(I)->setSelected(Selected && static_cast<std::size_t>(I) == *Selected);
}
