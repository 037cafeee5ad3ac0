#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/NetworkAdapterHelper.h"
#include "engine/SearchDevice.Page.h"
#include "engine/SearchDevice.h"
#include "engine/SerialPort.Utils.h"
#include "flow/StepPresenter.h"

// The device search page: searches every suitable serial port and the local network, lists what
// it finds, and on Next reads the chosen register's identity through the shared driver. A search
// that ends empty while the PC has a register's USB network adapter offers to give that adapter
// an address and searches again. The view polls Tick every PollIntervalMs while Polling.
// orvane-cli drives the same presenter with sources of its own and prints what the view states.

// Where a search looks and what it may offer: the engines of one search (asked at each start), the
// registers' USB network adapters of the PC (asked when a search found nothing) and how one of
// them is given an address (raises with the reason).
struct TSearchSources {
    std::function<void(TSearchDeviceMulti& ASearch)> AddEngines;
    std::function<std::vector<std::string>()> Adapters = CollectAdapters;
    std::function<void(const std::string& AAdapter, const std::string& AAddress, const std::string& AMask)>
        ConfigureAdapter = SetAdapterStaticIP;
};

// The window's sources: every serial port of the PC, the wizard's announcement port and the PC's
// own adapters.
TSearchSources PcSearchSources();

struct TSearchRow {
    std::string Model;
    std::string SerialNumber;
    std::string Connection;
};

struct TSearchDeviceView {
    std::string Status;
    bool ProgressVisible = false;
    bool StopEnabled = false;
    bool StartEnabled = false;
    // "Выберите устройство и нажмите "Далее..."" beside the buttons, shown with a selection.
    bool HintVisible = false;
    std::vector<TSearchRow> Rows;
    std::optional<std::size_t> Selected;
    bool Polling = false;
    // The engineer stopped the last search.
    bool Stopped = false;
    // A register's USB network adapters with no register found behind them: filled when a search
    // ends with nothing found, before the adapter is offered.
    std::vector<std::string> Adapters;
};

class TSearchDevicePresenter final : public TStepPresenter {
public:
    static constexpr int PollIntervalMs = 100;

    explicit TSearchDevicePresenter(IStepHost& AHost, TSearchSources ASources = PcSearchSources());
    ~TSearchDevicePresenter() override;

    const TSearchDeviceView& View() const { return FView; }
    TSearchDeviceMulti& Search() { return FSearch; }
    // The registers found, each once, in the order of the view's rows.
    const TSearchDeviceRecList& Found() const { return FFoundDevices; }

    void OnPageShow() override;
    void Next() override;
    void Prev() override;
    void Home() override;
    void CloseEvent() override;

    // The buttons and the list.
    void StartSearch();
    void StopSearch();
    // As StopSearch, but the search ends at once instead of at the next tick after the network
    // engine's window: for a front end whose stop means "no longer" (orvane-cli's stop signal).
    void StopSearchNow();
    void Select(std::optional<std::size_t> ARow);
    // A double click on a row: as Next.
    void Activate();
    // The view's timer: takes what the engines found and ends the search when they have.
    void Tick();

private:
    void Start();
    void Stop();
    void TakeFoundDevices();
    void AddFoundDevice(const TSearchDeviceRec& ARecord);
    void ShowSelectionState();
    void ShowProgress(bool AVisible);
    void Finish();
    void OfferAdapter();
    void ConfigureAdapter(const std::string& AAdapter, const std::string& AAddress, const std::string& AMask);

    TSearchSources FSources;
    TSearchDeviceView FView;
    TSearchDeviceMulti FSearch;
    TSearchDeviceRecList FFoundDevices;
};
