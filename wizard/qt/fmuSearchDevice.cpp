/*
 * Builds the device search page's controls and wires them to the presenter. The stop and repeat
 * buttons, the list's selection and double click, and a poll timer each call into the presenter.
 * Render reads the presenter's view and brings the controls in line with it. The timer runs only
 * while the view asks for polling, and each timeout goes to the presenter's Tick. Rows are
 * appended as the view's row list grows, so rows already shown stay; the list is rebuilt only when
 * the view has fewer rows than the list shows.
 */
#include "qt/fmuSearchDevice.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "flow/Texts.h"
#include "qt/Images.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace {

// The list's columns by their index.
enum TColumn : int { coModel, coSerialNumber, coConnection };

} // namespace

namespace layout = design::search_device;

TfmSearchDevice::TfmSearchDevice(TSearchDevicePresenter& APresenter)
    : TParamPage(TStep::stSearchDevice, QSize(layout::Size.Width, layout::Size.Height)), FPresenter(APresenter)
{
    lblStatus = MakeLabel(this, layout::Status, texts::SearchStarting);
    gifProgress = Designed(new TProgressAnimation(this), layout::Progress);
    gifProgress->hide();

    lvDevices = Designed(new QTreeWidget(this), layout::Devices);
    lvDevices->setColumnCount(3);
    lvDevices->setHeaderLabels(
        {UiText(texts::ColumnModel), UiText(texts::ColumnSerialNumber), UiText(texts::ColumnConnection)});
    lvDevices->setRootIsDecorated(false);
    lvDevices->setItemsExpandable(false);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this the connection column, being last, would stretch to the list's width, and the
    // width FitColumns gives it would not hold.
    lvDevices->header()->setStretchLastSection(false);
    lvDevices->setColumnWidth(coSerialNumber, layout::SerialNumberColumnWidth);
    // With no rows yet, the model and connection columns are sized to their headers; the serial
    // number column keeps its designed width.
    FitColumns();
    // The selection stays as visible as with the focus when the list loses it.
    QPalette keep = lvDevices->palette();
    keep.setColor(QPalette::Inactive, QPalette::Highlight, keep.color(QPalette::Active, QPalette::Highlight));
    keep.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  keep.color(QPalette::Active, QPalette::HighlightedText));
    lvDevices->setPalette(keep);

    btnStop = Designed(new QPushButton(UiText(texts::StopSearchButton), this), layout::Stop);
    btnStart = Designed(new QPushButton(UiText(texts::RepeatSearchButton), this), layout::Start);
    // The buttons don't become the default on focus, and a mouse click doesn't take the focus, so
    // the device list keeps it.
    for (auto* button : {btnStop, btnStart}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    lblNext = MakeLabel(this, layout::NextHint, texts::ChooseDeviceHint);
    lblNext->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNext->hide();

    Timer.setInterval(TSearchDevicePresenter::PollIntervalMs);
    connect(&Timer, &QTimer::timeout, this, [this] { FPresenter.Tick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { FPresenter.StopSearch(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { FPresenter.StartSearch(); });
    connect(lvDevices, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Only changes made while TakesInput holds and the page is visible reach the presenter. An
        // empty selection is passed as no row; otherwise the row's index in the list is passed,
        // which is also its index in the view's rows.
        if (!TakesInput() || !isVisible())
            return;
        const auto selected = lvDevices->selectedItems();
        FPresenter.Select(selected.isEmpty() ? std::nullopt
                                             : std::optional<std::size_t>(static_cast<std::size_t>(
                                                   lvDevices->indexOfTopLevelItem(selected.front()))));
    });
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

design::TLayout TfmSearchDevice::Design(design::TSize APage, const design::ITextMeasure& AMeasure) const
{
    return layout::Layout(APage, AMeasure);
}

void TfmSearchDevice::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        // Calling start on an active QTimer restarts it, so starting it only when idle keeps
        // repeated renders from pushing each tick back.
        if (view.Polling && !Timer.isActive())
            Timer.start();
        else if (!view.Polling)
            Timer.stop();
        lblStatus->setText(UiText(view.Status));
        gifProgress->setVisible(view.ProgressVisible);
        // The animation is started only when not running, so each render does not restart it.
        if (view.ProgressVisible && !gifProgress->Running())
            gifProgress->Start();
        else if (!view.ProgressVisible)
            gifProgress->Stop();
        btnStop->setEnabled(view.StopEnabled);
        btnStart->setEnabled(view.StartEnabled);
        lblNext->setVisible(view.HintVisible);
        RenderRows();
    });
}

void TfmSearchDevice::FitColumns()
{
    // Also an empty list shows its headers whole.
    lvDevices->resizeColumnToContents(coModel);
    lvDevices->resizeColumnToContents(coConnection);
}

void TfmSearchDevice::RenderRows()
{
    const auto& rows = FPresenter.View().Rows;
    // Shown rows are assumed to be a prefix of the view's rows. For example, with 5 shown and 3 in
    // the view, the list is cleared and the loop adds rows 0 to 2; with 2 shown and 4 in the view,
    // only rows 2 and 3 are added.
    if (static_cast<std::size_t>(lvDevices->topLevelItemCount()) > rows.size())
        lvDevices->clear();
    for (auto i = static_cast<std::size_t>(lvDevices->topLevelItemCount()); i < rows.size(); ++i) {
        auto* row = new QTreeWidgetItem(lvDevices);
        row->setText(coModel, UiText(rows[i].Model));
        row->setText(coSerialNumber, UiText(rows[i].SerialNumber));
        row->setText(coConnection, UiText(rows[i].Connection));
        // Refitting after each added row widens the model and connection columns to any longer
        // text.
        FitColumns();
    }
    const auto selected = FPresenter.View().Selected;
    // Exactly the view's selected row ends up selected; when the view has no selection, every row
    // is deselected.
    for (int i = 0; i < lvDevices->topLevelItemCount(); ++i)
        lvDevices->topLevelItem(i)->setSelected(selected && static_cast<std::size_t>(i) == *selected);
}
