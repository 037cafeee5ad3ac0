#pragma once

#include <cstdint>
#include <string>

// What the controller asks of the main window: navigation, buttons, caption and the common
// question. The main window implements it; the engine holds no widgets. Called on the main
// (user interface) thread only.

enum TButtonAction : std::uint8_t { baNext, baPrev, baClose };

// A colour as 0x00BBGGRR.
using TColor = std::uint32_t;

class IWizardWindow {
public:
    virtual ~IWizardWindow() = default;

    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void Home() = 0;
    virtual void EnableNext(bool AEnable) = 0;
    virtual void EnablePrev(bool AEnable) = 0;
    virtual void EnableHome(bool AEnable) = 0;
    virtual void EnableSettings(bool AEnable) = 0;
    virtual void SetNextButtonText(const std::string& AText) = 0;
    virtual void SetPrevButtonText(const std::string& AText) = 0;
    virtual void SetNextAction(TButtonAction AAction) = 0;
    virtual void SetPrevAction(TButtonAction AAction) = 0;
    virtual void SetCaption(const std::string& AText, TColor AFontColor) = 0;
    // A modal question titled "Внимание!" with OK and Cancel, Cancel the default; true for OK.
    virtual bool Query(const std::string& AMessage) = 0;
};
