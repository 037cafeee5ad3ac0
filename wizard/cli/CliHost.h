#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

#include "engine/untDriver.h"
#include "flow/FlowDialogs.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/StepHost.h"
#include "flow/TaskRunner.h"

// What the pages ask of their flow, for orvane-cli: the run's controller and driver, slow work run
// at once and its failure raised to the command, no buttons to set. The command's own options
// answered every question already; a box's text is said on the notes stream, when there is one.
// The program's main thread.
class TCliHost final : public IStepHost, private IFlowDialogs {
public:
    explicit TCliHost(std::ostream* ANotes) : FNotes(ANotes) {}

    TController& Controller() override { return ::Controller(); }
    TKassor& Driver() override { return ::Driver(); }
    bool DriverAssigned() override { return ::DriverAssigned(); }
    IFlowDialogs& Dialogs() override { return *this; }
    void EnableNext(bool) override {}
    void EnablePrev(bool) override {}
    void EnableHome(bool) override {}
    void EnableSettings(bool) override {}
    void SetNextText(const std::string&) override {}
    void SetPrevText(const std::string&) override {}
    void SetNextAction(TButtonAction) override {}
    void SetPrevAction(TButtonAction) override {}
    void SetCaption(const std::string&, TColor) override {}
    void Next() override {}
    void RunTask(std::function<void()> AWork, TTaskDone ADone) override
    {
        FRunner.Start(std::move(AWork), std::move(ADone));
    }
    bool RunGuarded(const std::function<void()>& AAction) override
    {
        AAction();
        return true;
    }

private:
    // Setting up from the command line is the confirmation: every question is answered going on;
    // an error box ends the command with its text; a message or warning is passed on as a note.
    TBoxAnswer ShowBox(const TBox& ABox) override;
    // The command changes none of the PC's adapters; the search lists them instead.
    bool RunAdapterDialog(TAdapterDialogPresenter&) override { return false; }

    std::ostream* FNotes;
    TInlineTaskRunner FRunner;
};

// Shows the search page and drives it as its window's timer would, until the search ends; a stop
// signal (AInterrupted) ends it at once.
void RunSearchPage(TSearchDevicePresenter& APage, const std::atomic<bool>& AInterrupted);
