#pragma once

#include <windows.h>

#include "flow/FlowDialogs.h"
#include "win32/Boxes.h"

// The flow's boxes on Windows: each goes to the window's IWin32Boxes, owned by the main window.
class TFlowBoxes final : public IFlowDialogs {
public:
    explicit TFlowBoxes(IWin32Boxes& ABoxes) : FBoxes(ABoxes) {}

    void SetOwner(HWND AOwner) { FOwner = AOwner; }

    TBoxAnswer ShowBox(const TBox& ABox) override { return FBoxes.ShowBox(FOwner, ABox); }
    bool RunAdapterDialog(TAdapterDialogPresenter& APresenter) override
    {
        return FBoxes.RunAdapterDialog(FOwner, APresenter);
    }

private:
    IWin32Boxes& FBoxes;
    HWND FOwner = nullptr;
};
