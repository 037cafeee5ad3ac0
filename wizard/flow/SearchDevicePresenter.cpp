/*
 * Runs the device search page: each Start clears the view and the found list, lets the sources add
 * engines to FSearch and starts them, and the view's timer then calls Tick. Tick copies every
 * engine's records into FFoundDevices and the rows until FSearch reports finished, then calls
 * Finish. A search that ends with no rows asks the sources for adapters and may offer to give one
 * an address, searching again afterwards. Next stops the search and reads the selected record's
 * identity on a task into a copy of the controller, copied back when the task ends. Every command
 * changes FView and then calls Changed so the view renders again.
 */
#include "flow/SearchDevicePresenter.h"

#include <exception>
#include <memory>
#include <utility>

#include "driver/KassorLib_TLB.h"
#include "engine/AnnouncementPort.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/SearchDevice.Page.h"
#include "engine/SerialPort.Utils.h"
#include "flow/AdapterDialogPresenter.h"
#include "flow/FlowDialogs.h"
#include "flow/Texts.h"
#include "log/LogFile.h"

// The lambda runs at each Start, so the serial ports are enumerated again for every search rather
// than once when the sources are made.
TSearchSources PcSearchSources()
{
    return {[](TSearchDeviceMulti& ASearch) {
        TSerialPorts ports;
        ports.EnumerateSerialPorts();
        AddSearchEngines(ASearch, ports, AnnouncementPort());
    }};
}

TSearchDevicePresenter::TSearchDevicePresenter(IStepHost& AHost, TSearchSources ASources)
    : TStepPresenter(AHost), FSources(std::move(ASources))
{
    // Status is the only field set before the first Start, so the page shows it until OnPageShow
    // starts searching.
    FView.Status = texts::SearchStarting;
}

TSearchDevicePresenter::~TSearchDevicePresenter()
{
    // Stops the engines in the destructor body, before FSearch and the other members are
    // destroyed.
    FSearch.Stop();
}

void TSearchDevicePresenter::OnPageShow()
{
    // Next stays off until ShowSelectionState finds a selection; the driver is disconnected only
    // when it was already made, so showing the page never creates it.
    Host().EnableNext(false);
    if (Host().DriverAssigned())
        Host().Driver().Disconnect();
    Start();
}

void TSearchDevicePresenter::Start()
{
    // Stopped goes back to false so that a new search ending empty may show the no-device message
    // again.
    FView.Stopped = false;
    FView.Adapters.clear();
    ShowProgress(true);
    FView.StartEnabled = false;
    FView.StopEnabled = true;
    FView.HintVisible = false;
    FView.Rows.clear();
    FView.Selected.reset();
    // Both lists are emptied before engines are added, so the last search's records neither show
    // again nor make AddItemUnique refuse a device found anew.
    FFoundDevices.Clear();
    FSearch.Clear();

    // Polling turns on only after the engines are added, and the view's timer then begins calling
    // Tick.
    FSources.AddEngines(FSearch);
    FView.Polling = true;
    FSearch.Start();
    Changed();
}

void TSearchDevicePresenter::Stop()
{
    // Leaves Polling, the status and the buttons as they are; a later Tick, or Finish in
    // StopSearchNow, settles them.
    FView.Stopped = true;
    FSearch.Stop();
}

void TSearchDevicePresenter::StartSearch()
{
    // The running engines are stopped before Start clears FSearch.
    Stop();
    Start();
}

void TSearchDevicePresenter::StopSearch()
{
    Stop();
}

void TSearchDevicePresenter::StopSearchNow()
{
    Stop();
    // Takes what the engines found since the last tick before Finish, so those devices still
    // become rows.
    TakeFoundDevices();
    Finish();
}

void TSearchDevicePresenter::Select(std::optional<std::size_t> ARow)
{
    // A missing or out-of-range row clears the selection: with 3 rows, Select(3) leaves Selected
    // empty and Next disabled.
    FView.Selected = ARow && *ARow < FView.Rows.size() ? ARow : std::nullopt;
    ShowSelectionState();
    Changed();
}

void TSearchDevicePresenter::Activate()
{
    Host().Next();
}

void TSearchDevicePresenter::TakeFoundDevices()
{
    // Every tick walks all records of all engines; AddFoundDevice drops those already taken, so
    // each device becomes one row however many ticks see it.
    for (std::size_t i = 0; i < FSearch.Count(); ++i)
        for (const auto& record : FSearch[i].Devices())
            AddFoundDevice(record);
}

void TSearchDevicePresenter::Tick()
{
    TakeFoundDevices();

    // While engines still run, the buttons and selection state are set again each tick, since a
    // serial record may just have selected itself.
    if (!FSearch.Finished()) {
        FView.Status = texts::SearchRunning;
        FView.StartEnabled = false;
        ShowSelectionState();
        Changed();
        return;
    }
    Finish();
}

void TSearchDevicePresenter::Finish()
{
    ShowProgress(false);
    FView.Status = texts::SearchFinished;
    FView.StartEnabled = true;
    FView.StopEnabled = false;
    FView.Polling = false;
    ShowSelectionState();
    Changed();

    // Adapters are looked for only when the search found nothing at all.
    if (!FView.Rows.empty())
        return;
    // A failure to give the adapter its address ends in the application's error box.
    Host().RunGuarded([this] {
        // The adapter list is asked for here, when a search has ended empty, not at Start.
        FView.Adapters = FSources.Adapters();
        Changed();
        if (!FView.Adapters.empty())
            OfferAdapter();
        else if (!FView.Stopped)
            Host().Dialogs().ShowMessage(texts::NoDeviceFound);
    });
}

void TSearchDevicePresenter::OfferAdapter()
{
    const auto adapters = FView.Adapters;
    // Only the first adapter is given an address; with two or more the engineer is warned first.
    if (adapters.size() > 1)
        Host().Dialogs().ShowWarning(texts::AttentionTitle, texts::SeveralAdapters);
    TAdapterDialogPresenter dialog(DefaultAdapterAddress());
    // A cancelled dialog leaves the adapter as it was and the page as Finish left it.
    if (!Host().Dialogs().RunAdapterDialog(dialog))
        return;
    const auto chosen = dialog.Chosen();
    // Finish calls OfferAdapter only with a non-empty list, so front() has an element.
    ConfigureAdapter(adapters.front(), chosen.Address, chosen.Mask);
}

void TSearchDevicePresenter::ConfigureAdapter(const std::string& AAdapter, const std::string& AAddress,
                                              const std::string& AMask)
{
    GlobalLogFile().Debug("ConfigureAdapters IP: " + AAddress + ", Mask: " + AMask);
    // Both buttons stay off while the adapter is set up, so no search starts meanwhile.
    FView.Status = texts::SearchConfiguringAdapter;
    FView.StopEnabled = false;
    FView.StartEnabled = false;
    ShowProgress(true);
    Changed();
    // The work captures the configure function and the strings by value and never touches the
    // presenter off the flow's thread.
    Host().RunTask(
        [configure = FSources.ConfigureAdapter, AAdapter, AAddress, AMask] { configure(AAdapter, AAddress, AMask); },
        [this](std::exception_ptr AFailure) {
            // The buttons and progress are restored before a failure is raised again, so after the
            // error box the engineer can start a search.
            FView.StopEnabled = false;
            FView.StartEnabled = true;
            ShowProgress(false);
            Changed();
            if (AFailure)
                std::rethrow_exception(AFailure);
            // On success the search runs again, now able to reach the register behind the adapter.
            StartSearch();
        });
}

void TSearchDevicePresenter::AddFoundDevice(const TSearchDeviceRec& ARecord)
{
    // A record AddItemUnique refuses makes no row, so row i and FFoundDevices[i] stay the same
    // device, which Next relies on.
    if (!FFoundDevices.AddItemUnique(ARecord))
        return;
    FView.Rows.push_back({ARecord.Name, ARecord.SerialNumber, ConnectionText(ARecord)});
    // Only a register on a serial port is surely the one at this PC; one on the network may be
    // any register of the shop.
    if (!FView.Selected && ARecord.ConnectionType == ConnectionTypeSerial)
        FView.Selected = FView.Rows.size() - 1;
}

void TSearchDevicePresenter::ShowSelectionState()
{
    const bool selected = FView.Selected.has_value();
    // Next and the hint follow the selection together.
    Host().EnableNext(selected);
    FView.HintVisible = selected;
}

void TSearchDevicePresenter::ShowProgress(bool AVisible)
{
    FView.ProgressVisible = AVisible;
}

void TSearchDevicePresenter::Next()
{
    RunSearchNext([this] {
        // Polling ends and the engines stop before the register is identified through the driver.
        FView.Polling = false;
        Stop();
        ShowProgress(false);
        Changed();
        Host().Driver().Disconnect();
        // No selection, or one past the found records, ends the move with nothing read.
        if (!FView.Selected || *FView.Selected >= FFoundDevices.Count())
            return;
        const TSearchDeviceRec record = FFoundDevices[*FView.Selected];
        // The identity is read into a copy; the run's records take it once the read has ended.
        auto read = std::make_shared<TController>(Host().Controller());
        TKassor& driver = Host().Driver();
        // The driver is captured by reference to the host's driver; the record is captured by
        // value.
        Host().RunTask([read, &driver, record] { IdentifyDevice(driver, *read, record); },
                       [this, read](std::exception_ptr AFailure) {
                           // What was read stays the run's also when the register is refused.
                           Host().Controller().DeviceConnectionParams = read->DeviceConnectionParams;
                           Host().Controller().DeviceParams = read->DeviceParams;
                           // The params are stored first, then a failure is raised again through
                           // RunSearchNext.
                           if (AFailure)
                               RunSearchNext([AFailure] { std::rethrow_exception(AFailure); });
                       });
    });
}

void TSearchDevicePresenter::Prev()
{
    // Prev and Home stop the search and turn Next back on, so this page does not leave it
    // disabled.
    Stop();
    FView.Polling = false;
    Host().EnableNext(true);
    Changed();
}

void TSearchDevicePresenter::Home()
{
    Host().EnableNext(true);
    FView.Polling = false;
    Stop();
    Changed();
}

void TSearchDevicePresenter::CloseEvent()
{
    // Closing the main window stops the engines.
    Stop();
}
