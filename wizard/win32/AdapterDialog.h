#pragma once

#include <memory>

#include <windows.h>

#include "flow/AdapterDialogPresenter.h"
#include "win32/Controls.h"

// The adapter dialog on Windows: a modal window of its own class (AdapterDialogClassName), titled
// "Внимание!", over the dialog's presenter. Apply, Cancel, and closing the window as Cancel.
// User interface thread.
class TAdapterDialog {
public:
    explicit TAdapterDialog(TAdapterDialogPresenter& APresenter);
    ~TAdapterDialog();
    TAdapterDialog(const TAdapterDialog&) = delete;
    TAdapterDialog& operator=(const TAdapterDialog&) = delete;

    // Shows the dialog modal to AOwner until it is closed; true for "apply".
    bool Run(HWND AOwner);

private:
    static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
    LRESULT HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam);
    void CreateControls();
    void Render();
    void OnCommand(int AId, int ACode);
    void Finish(bool AApply);

    TAdapterDialogPresenter& FPresenter;
    HWND FHandle = nullptr;
    std::unique_ptr<TFonts> FFonts;
    std::unique_ptr<TControlSet> FControls;
    HWND lblStatus = nullptr;
    HWND rbDefault = nullptr;
    HWND rbCustom = nullptr;
    HWND lblIPStatic = nullptr;
    HWND ipStatic = nullptr;
    HWND lblIPMask = nullptr;
    HWND ipMask = nullptr;
    HWND btnApply = nullptr;
    HWND btnCancel = nullptr;
    bool FRendering = false;
    bool FDone = false;
    bool FApplied = false;
};
