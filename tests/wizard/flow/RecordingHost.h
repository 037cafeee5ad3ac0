#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "flow/StepHost.h"
#include "flow/TaskRunner.h"

// A page's flow for tests of one presenter: records what the page asks of the frame, runs slow
// work at once and hands its failure to the page, shows no boxes. Where the run's controller and
// driver come from is the test's: a subclass says. One thread.
class TRecordingHost : public IStepHost {
public:
    IFlowDialogs& Dialogs() override { throw std::logic_error("no boxes in this test"); }
    void EnableNext(bool AEnable) override { NextEnabled = AEnable; }
    void EnablePrev(bool AEnable) override { PrevEnabled = AEnable; }
    void EnableHome(bool AEnable) override { HomeEnabled = AEnable; }
    void EnableSettings(bool AEnable) override { SettingsEnabled = AEnable; }
    void SetNextText(const std::string& AText) override { NextText = AText; }
    void SetPrevText(const std::string& AText) override { PrevText = AText; }
    void SetNextAction(TButtonAction AAction) override { NextAction = AAction; }
    void SetPrevAction(TButtonAction AAction) override { PrevAction = AAction; }
    void SetCaption(const std::string& AText, TColor AColor) override
    {
        Caption = AText;
        CaptionColor = AColor;
    }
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

    bool AnyNavigation() const { return NextEnabled || PrevEnabled || HomeEnabled || SettingsEnabled; }

    bool NextEnabled = true;
    bool PrevEnabled = true;
    bool HomeEnabled = true;
    bool SettingsEnabled = true;
    std::string NextText;
    std::string PrevText;
    std::string Caption;
    TButtonAction NextAction = baNext;
    TButtonAction PrevAction = baPrev;
    TColor CaptionColor = clBlack;

private:
    TInlineTaskRunner FRunner;
};
