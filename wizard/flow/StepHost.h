#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "flow/TaskRunner.h"

class IFlowDialogs;
class TController;
class TKassor;

// What a Next or Back button does when pressed.
enum TButtonAction : std::uint8_t { baNext, baPrev, baClose };

// A colour as 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;

// What a page's presenter may ask of the flow that hosts it: the run's records and driver, the
// frame's buttons and caption, the boxes, a move on, and slow work. The flow implements it. Called
// on the flow's thread only.
class IStepHost {
public:
    virtual ~IStepHost() = default;

    virtual TController& Controller() = 0;
    // The run's shared fiscal driver, made on first use; raises when the driver is not installed.
    virtual TKassor& Driver() = 0;
    // Whether the shared driver was made already.
    virtual bool DriverAssigned() = 0;
    virtual IFlowDialogs& Dialogs() = 0;

    virtual void EnableNext(bool AEnable) = 0;
    virtual void EnablePrev(bool AEnable) = 0;
    virtual void EnableHome(bool AEnable) = 0;
    virtual void EnableSettings(bool AEnable) = 0;
    virtual void SetNextText(const std::string& AText) = 0;
    virtual void SetPrevText(const std::string& AText) = 0;
    virtual void SetNextAction(TButtonAction AAction) = 0;
    virtual void SetPrevAction(TButtonAction AAction) = 0;
    virtual void SetCaption(const std::string& AText, TColor AColor) = 0;

    // As a press of Next, only while Next is enabled (a double click in a list).
    virtual void Next() = 0;
    // Runs AWork off the flow's thread; navigation waits meanwhile. ADone follows on the flow's
    // thread with the failure, if any (a failure it does not handle goes to the error box).
    virtual void RunTask(std::function<void()> AWork, TTaskDone ADone) = 0;
    // Runs AAction; what it raises goes to the error box, except a silent abort. True when it ran
    // to its end. Everything an engineer's input starts goes through it.
    virtual bool RunGuarded(const std::function<void()>& AAction) = 0;
};
