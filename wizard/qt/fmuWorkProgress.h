#pragma once

#include <QTimer>

#include "flow/WorkProgressPresenter.h"
#include "qt/ParamPage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TProgressAnimation;

// The work progress page: the setup task's status while it runs (polled every 200 ms), "Прервать",
// and the outcome once it has ended. Main thread.
class TfmWorkProgress : public TParamPage {
public:
    explicit TfmWorkProgress(TWorkProgressPresenter& APresenter);

    void Render() override;

    // For tests and the picture tool.
    TSetupWorkTask& Task() { return FPresenter.Task(); }
    QLineEdit* StatusEdit() const { return edtStatus; }
    QLabel* ResultLabel() const { return lblResult; }
    QPlainTextEdit* InfoMemo() const { return memInfo; }
    QPushButton* StopButton() const { return btnStop; }
    QLabel* FinalLabel() const { return lblFinal; }
    QLabel* FinalLabel2() const { return lblFinal2; }
    TProgressAnimation* Progress() const { return gifProgress; }
    bool TimerActive() const { return Timer.isActive(); }

protected:
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TWorkProgressPresenter& FPresenter;
    TProgressAnimation* gifProgress = nullptr;
    QLineEdit* edtStatus = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblResult = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QLabel* lblFinal = nullptr;
    QLabel* lblFinal2 = nullptr;
    QTimer Timer;
};
