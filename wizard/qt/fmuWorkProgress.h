#pragma once

#include <memory>

#include <QTimer>

#include "qt/ParamPage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ISetupEnvironment;
class TProgressAnimation;
class TSetupWorkTask;

// The work progress page: showing it starts the setup task on its worker with the controller's
// settings; a 200 ms timer copies the task's status here and, once the task has ended, shows the
// outcome and turns the navigation bar into "Выход" and "Настроить новую ККТ". While the task
// runs the user cannot leave the page (only close the window, which then waits for the task).
// Main thread; the task's state is only read, on the timer.
class TfmWorkProgress : public TParamPage {
public:
    TfmWorkProgress();
    // Waits for a task that still runs.
    ~TfmWorkProgress() override;

    void FormShow() override;
    void Next() override;

    void UpdateView();

    // For tests and the picture tool.
    TSetupWorkTask& Task() { return *FTask; }
    QLineEdit* StatusEdit() const { return edtStatus; }
    QLabel* ResultLabel() const { return lblResult; }
    QPlainTextEdit* InfoMemo() const { return memInfo; }
    QPushButton* StopButton() const { return btnStop; }
    QLabel* FinalLabel() const { return lblFinal; }
    QLabel* FinalLabel2() const { return lblFinal2; }
    TProgressAnimation* Progress() const { return gifProgress; }
    bool TimerActive() const { return Timer.isActive(); }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void btnStopClick();

    std::unique_ptr<ISetupEnvironment> FEnvironment;
    std::unique_ptr<TSetupWorkTask> FTask;
    TProgressAnimation* gifProgress = nullptr;
    QLineEdit* edtStatus = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblResult = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QLabel* lblFinal = nullptr;
    QLabel* lblFinal2 = nullptr;
    QTimer Timer;
};
