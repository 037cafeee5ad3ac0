#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/SearchDevice.h"
#include "flow/StepPresenter.h"

// The device search page: searches every suitable serial port and the local network, lists what
// it finds, and on Next reads the chosen register's identity through the shared driver. A search
// that ends empty while the PC has a register's USB network adapter offers to give that adapter
// an address and searches again. The view polls Tick every PollIntervalMs while Polling.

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
};

class TSearchDevicePresenter final : public TStepPresenter {
public:
    static constexpr int PollIntervalMs = 100;

    explicit TSearchDevicePresenter(IStepHost& AHost);
    ~TSearchDevicePresenter() override;

    const TSearchDeviceView& View() const { return FView; }
    TSearchDeviceMulti& Search() { return FSearch; }

    void OnPageShow() override;
    void Next() override;
    void Prev() override;
    void Home() override;
    void CloseEvent() override;

    // The buttons and the list.
    void StartSearch();
    void StopSearch();
    void Select(std::optional<std::size_t> ARow);
    // A double click on a row: as Next.
    void Activate();
    // The view's timer: takes what the engines found and ends the search when they have.
    void Tick();

private:
    void Start();
    void Stop();
    void AddFoundDevice(const TSearchDeviceRec& ARecord);
    void ShowSelectionState();
    void ShowProgress(bool AVisible);
    void Finish();
    void OfferAdapter();
    void ConfigureAdapter(const std::string& AAdapter, const std::string& AAddress, const std::string& AMask);

    TSearchDeviceView FView;
    bool FManualStop = false;
    TSearchDeviceMulti FSearch;
    TSearchDeviceRecList FFoundDevices;
};
