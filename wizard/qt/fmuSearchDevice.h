#pragma once

#include <string>
#include <vector>

#include <QTimer>

#include "core/SearchDevice.Types.h"
#include "engine/SearchDevice.h"
#include "qt/ParamPage.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TProgressAnimation;

// The device search page: searches every suitable serial port and the local network, lists what
// it finds, and on Next reads the chosen register's identity through the shared driver and hands
// over to the work type page. When a search ends empty while the PC has a register's USB network
// adapter, it offers to give that adapter an address and searches again.
// Main thread; the engines' workers are only polled (every 100 ms) through their locked lists.
class TfmSearchDevice : public TParamPage {
public:
    TfmSearchDevice();
    ~TfmSearchDevice() override;

    void OnPageShow() override;
    void Next() override;
    void Prev() override;
    void Home() override;
    void CloseEvent() override;

    void Start();
    void Stop();
    void UpdateView();

    // For tests and the picture tool.
    QTreeWidget* DeviceList() const { return lvDevices; }
    QLabel* StatusLabel() const { return lblStatus; }
    QLabel* NextLabel() const { return lblNext; }
    QPushButton* StopButton() const { return btnStop; }
    QPushButton* StartButton() const { return btnStart; }
    TProgressAnimation* Progress() const { return gifProgress; }
    bool TimerActive() const { return Timer.isActive(); }
    TSearchDeviceMulti& Search() { return FSearch; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void AddFoundDevice(const TSearchDeviceRec& ARecord);
    int CollectAdapters();
    void ConfigureAdapters(const std::string& AIP, const std::string& AMask);
    // Whether a row is selected; Next and the hint follow it.
    bool HasSelection() const;
    void ShowSelectionState();
    void ShowProgress(bool AVisible);

    void TimerTimer();
    void btnStartClick();
    void btnStopClick();
    void lvDevicesSelectItem();
    void lvDevicesDblClick();

    QLabel* lblStatus = nullptr;
    TProgressAnimation* gifProgress = nullptr;
    QTreeWidget* lvDevices = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnStart = nullptr;
    QLabel* lblNext = nullptr;
    QTimer Timer;

    bool FManualStop = false;
    TSearchDeviceMulti FSearch;
    TSearchDeviceRecList FFoundDevices;
    std::vector<std::string> FAdapters;
};
