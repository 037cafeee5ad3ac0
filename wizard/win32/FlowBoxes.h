#pragma once

#include <windows.h>

#include "flow/FlowDialogs.h"
#include "win32/Boxes.h"

// The flow's boxes on Windows: each goes to the window's IWin32Boxes, owned by the main window.
class TFlowBoxes final : public IFlowDialogs {
public:
    explicit TFlowBoxes(IWin32Boxes& ABoxes) : FBoxes(ABoxes) {}

    void SetOwner(HWND AOwner) { FOwner = AOwner; }

    bool Query(const std::string& AMessage) override { return FBoxes.Query(FOwner, AMessage); }
    bool ConfirmExit() override { return FBoxes.ConfirmExit(FOwner); }
    void ShowError(const std::string& AMessage) override { FBoxes.ShowError(FOwner, AMessage); }
    void ShowMessage(const std::string& AMessage) override { FBoxes.ShowMessage(FOwner, AMessage); }
    void ShowWarning(const std::string& ACaption, const std::string& AMessage) override
    {
        FBoxes.ShowWarning(FOwner, ACaption, AMessage);
    }
    bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) override
    {
        return FBoxes.RunAdapterDialog(FOwner, APresenter);
    }

private:
    IWin32Boxes& FBoxes;
    HWND FOwner = nullptr;
};
