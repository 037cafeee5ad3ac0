#include "WindowFixture.h"

#include <QApplication>

#include "pages/PageControls.h"

WizardWindow::WizardWindow() : FServices(FSystemctl.Program(), FSystemctl.RunFolder())
{
    ResetWizardState();
    SetServiceControl(&FServices);
    platform::SetClock(&FClock);
    FSystemctl.SetInstalled(true);
    FSystemctl.SetState("active");
}

WizardWindow::~WizardWindow()
{
    // The window goes first, then the register, and only then the shared state is reset and the
    // hooks unset.
    FMain.reset();
    FRegister.reset();
    ResetWizardState();
    SetServiceControl(nullptr);
    platform::SetClock(nullptr);
}

void WizardWindow::Open(const std::vector<std::string>& AEmulatorArguments)
{
    FMain.reset();
    FRegister.reset();
    FRegister = std::make_unique<TEmulatedRegister>(AEmulatorArguments);
    FMain = std::make_unique<TfmMain>();
    FMain->show();
    QApplication::processEvents();
}

std::vector<int> WizardWindow::VisiblePages() const
{
    std::vector<int> Result;
    for (int I = 0; I < FMain->Pages().Count(); ++I)
        if (FMain->Pages().GetItem(I)->isVisible())
            Result.push_back(I);
    return Result;
}

// Every matching row is selected in turn, so with duplicates the last one stays current; with no
// match the selection is unchanged.
void WizardWindow::Choose(TChoiceList& AList, int AValue)
{
    for (int I = 0; I < AList.count(); ++I)
        if (AList.item(I)->data(Qt::UserRole).toInt() == AValue)
            AList.setCurrentRow(I);
}
