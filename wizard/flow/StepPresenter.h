#pragma once

#include <functional>
#include <utility>

#include "flow/StepHost.h"

// The base of every page's presenter: the page's rules, its view state and its commands, without
// a toolkit. The flow calls the hooks below as the main window's page switch does; a hook cancels
// a move by raising (Abort() for a silent cancel). A view binds to its presenter: it renders the
// view state when told of a change and turns the engineer's input into commands. Flow's thread.
class TStepPresenter {
public:
    explicit TStepPresenter(IStepHost& AHost) : FHost(AHost) {}
    virtual ~TStepPresenter() = default;
    TStepPresenter(const TStepPresenter&) = delete;
    TStepPresenter& operator=(const TStepPresenter&) = delete;

    // The page became visible (before the caption and button texts are set).
    virtual void FormShow() {}
    // After the buttons were reset for the page.
    virtual void OnPageShow() {}
    // Next: checks and stores the engineer's choices; the step table then picks the next page.
    virtual void Next() {}
    virtual void Prev() {}
    virtual void Home() {}
    // The main window closes.
    virtual void CloseEvent() {}

    // The view renders the presenter's state again when this is called.
    void SetOnChange(std::function<void()> AOnChange) { FOnChange = std::move(AOnChange); }

protected:
    IStepHost& Host() const { return FHost; }
    void Changed() const
    {
        if (FOnChange)
            FOnChange();
    }

private:
    IStepHost& FHost;
    std::function<void()> FOnChange;
};
