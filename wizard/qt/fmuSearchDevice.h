#pragma once

#include <QTimer>

#include "flow/SearchDevicePresenter.h"
#include "qt/ParamPage.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TProgressAnimation;

// The device search page: the status line with its busy indicator, the list of found registers
// (model, serial number, connection), stop and repeat. The search itself is the presenter's; the
// page polls it every 100 ms while it runs. Main thread.
class TfmSearchDevice : public TParamPage {
public:
    explicit TfmSearchDevice(TSearchDevicePresenter& APresenter);

    void Render() override;

    // For tests and the picture tool.
    QTreeWidget* DeviceList() const { return lvDevices; }
    QLabel* StatusLabel() const { return lblStatus; }
    QLabel* NextLabel() const { return lblNext; }
    QPushButton* StopButton() const { return btnStop; }
    QPushButton* StartButton() const { return btnStart; }
    TProgressAnimation* Progress() const { return gifProgress; }
    bool TimerActive() const { return Timer.isActive(); }
    TSearchDeviceMulti& Search() { return FPresenter.Search(); }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    void RenderRows();
    // The columns sized to fit are as wide as their rows and their header need.
    void FitColumns();

    TSearchDevicePresenter& FPresenter;
    QLabel* lblStatus = nullptr;
    TProgressAnimation* gifProgress = nullptr;
    QTreeWidget* lvDevices = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnStart = nullptr;
    QLabel* lblNext = nullptr;
    QTimer Timer;
};
