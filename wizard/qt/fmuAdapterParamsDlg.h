#pragma once

#include <string>

#include <QDialog>

#include "flow/AdapterDialogPresenter.h"

class QLabel;
class QPushButton;
class QRadioButton;
class TIPAddressEdit;

// The modal dialog offered when a search found nothing while a register's USB network adapter is
// present: configure the adapter with the proposed address or with one of the engineer's, then
// search again. A view of its presenter: it only collects the choice. Main thread.

// The dialog's results.
constexpr int AdapterDialogApply = 1;
constexpr int AdapterDialogCancel = 2;

class TfmAdapterParamsDlg : public QDialog {
public:
    TfmAdapterParamsDlg(TAdapterDialogPresenter& APresenter, QWidget* AParent = nullptr);

    // Shows the presenter's state.
    void Render();

    QLabel* lblStatus = nullptr;
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLabel* lblIPStatic = nullptr;
    TIPAddressEdit* ipStatic = nullptr;
    QLabel* lblIPMask = nullptr;
    TIPAddressEdit* ipMask = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TAdapterDialogPresenter& FPresenter;
    bool FRendering = false;
};
