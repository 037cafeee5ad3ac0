#pragma once

#include <memory>
#include <string>

#include "flow/StepPresenter.h"

class ISetupEnvironment;
class TSetupWorkTask;

// The work progress page: starts the setup task on a copy of the run's settings when shown,
// shows its status while it runs (the view polls Tick every PollIntervalMs while Polling), offers
// "Прервать", and when it has ended says how it went and turns the buttons into "Выход" and
// "Настроить новую ККТ". Going, it waits for a task that still runs.

// What the page shows once the task has ended.
struct TProgressOutcome {
    std::string Status;
    std::string Result;
    TColor ResultColor = clBlack;
    std::string Info;
    std::string Caption;
    TColor CaptionColor = clBlack;
};

TProgressOutcome ProgressOutcome(bool ASucceeded, const std::string& AFailedInfo);

// What the window's setup task works with: the wizard's network discovery on its announcement port
// and the PC's own adapters.
std::unique_ptr<ISetupEnvironment> PcSetupEnvironment();

struct TWorkProgressView {
    std::string Status;
    bool ProgressVisible = false;
    bool StopEnabled = false;
    // The outcome: result line, details and the two closing hints.
    bool Ended = false;
    std::string Result;
    TColor ResultColor = clBlack;
    std::string Info;
    bool Polling = false;
};

class TWorkProgressPresenter final : public TStepPresenter {
public:
    static constexpr int PollIntervalMs = 200;

    // AEnvironment: where the task finds the register again and the PC's adapters.
    TWorkProgressPresenter(IStepHost& AHost, std::unique_ptr<ISetupEnvironment> AEnvironment);
    ~TWorkProgressPresenter() override;

    const TWorkProgressView& View() const { return FView; }
    TSetupWorkTask& Task() { return *FTask; }

    void FormShow() override;

    // "Прервать".
    void StopTask();
    // The view's timer.
    void Tick();

private:
    TWorkProgressView FView;
    std::unique_ptr<ISetupEnvironment> FEnvironment;
    std::unique_ptr<TSetupWorkTask> FTask;
};
