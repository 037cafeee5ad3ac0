#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "win32/Controls.h"

// Pieces the wizard pages share: the one-choice list and the busy indicator. User interface thread.

// A one-choice list in the choice lists' design: no border, the window's face as background; each
// row carries an integer. An owner-drawn list box (LB_GETTEXT reads its rows).
class TChoiceList {
public:
    TChoiceList(TControlSet& AControls, int AId, const design::TControl& AControl);
    HWND Handle() const { return FHandle; }

    // The rows as AChoices give them, unless the list holds them already.
    void SetChoices(const std::vector<std::pair<std::string, int>>& AChoices);
    // Selects the row carrying AValue; none for nothing.
    void SelectOnly(std::optional<int> AValue);
    // The selected row's value; none when no row is selected.
    std::optional<int> SelectedValue() const;
    // The sizes after a DPI change.
    void Rescale();
    // WM_DRAWITEM for this list.
    void Draw(const DRAWITEMSTRUCT& AItem) const;

private:
    TControlSet& FControls;
    HWND FHandle;
};

// The busy indicator: the progress image turned a frame at a time while running, driven by its
// page's timer every design::BusyIndicatorFrameMs.
class TProgressImage {
public:
    TProgressImage(TControlSet& AControls, int AId, const design::TControl& AControl);
    HWND Handle() const { return FHandle; }
    void NextStep();
    // The image at the current DPI.
    void Rescale();

private:
    void ShowStep();

    TControlSet& FControls;
    HWND FHandle;
    int FStep = 0;
};
