#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class TIPAddressEdit;

// The modal dialog offered when a search found nothing while a register's USB network adapter is
// present: configure the adapter with the proposed address or with one of the user's, then search
// again. It only collects the choice. Main thread.

// The dialog's results.
constexpr int AdapterDialogApply = 1;
constexpr int AdapterDialogCancel = 2;

class TfmAdapterParamsDlg : public QDialog {
public:
    explicit TfmAdapterParamsDlg(QWidget* AParent = nullptr);

    QLabel* lblStatus = nullptr;
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLabel* lblIPStatic = nullptr;
    TIPAddressEdit* ipStatic = nullptr;
    QLabel* lblIPMask = nullptr;
    TIPAddressEdit* ipMask = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

    // Enables the custom address controls exactly when the custom option is selected.
    void UpdateEnabled();

protected:
    void showEvent(QShowEvent* AEvent) override;
};

// Shows the dialog with DefaultAdapterAddress proposed. AIP and AMask are set whatever the result:
// the custom address and mask when that option is selected, otherwise the proposal and
// "255.255.255.0". Returns AdapterDialogApply or AdapterDialogCancel.
int ExecuteAdapterParamsDlg(std::string& AIP, std::string& AMask);
