#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "engine/ServiceManager_linux.h"
#include "platform/Clock.h"
#include "qt/fmuMain.h"

// A step reads by its name in a failed expectation.
inline void PrintTo(TStep AStep, std::ostream* AOut)
{
    *AOut << StepName(AStep);
}

// The real main window, shown offscreen, with a driver that reports an acceptable version, an
// emulated register on a serial line of the test's own (and on loopback TCP, where the fixture
// reads its identity), dialogs the test answers, the proxy service on a systemctl of the test's
// own, a manual clock, and an announcement port no other search on the machine uses.
class WizardWindow : public ::testing::Test {
protected:
    WizardWindow();
    ~WizardWindow() override;

    // Starts kkt-emulator with AArguments on the serial line COM<FixtureComNumber>, points the
    // driver at it, then opens the window.
    void Open(const std::vector<std::string>& AEmulatorArguments = {"--family", "w"});

    template <typename TPage>
    TPage& Page() const
    {
        for (int I = 0; I < FMain->Pages().Count(); ++I)
            if (auto* Found = dynamic_cast<TPage*>(FMain->Pages().GetItem(I)))
                return *Found;
        throw std::logic_error("no such page");
    }

    // On the two pages that enable Next only when their own work is done, Next first waits for it
    // in real time: the search page until the register is found and selected, the work progress
    // page until the setup task has ended. A page that never enables Next fails the test.
    void ClickNext() const;
    // Waits until the wizard's Next button is enabled.
    bool WaitForNext() const;
    void ClickBack() const;
    void ClickHome() const;
    // Lets window events run until the page's reads of the register have ended.
    void WaitUntilIdle() const;
    // The page shown; none before the window was shown.
    std::optional<TStep> Step() const { return FMain->VisibleStep(); }
    std::string Caption() const { return FMain->CaptionBar()->text().toStdString(); }
    // Pages that are visible now; after every switch exactly one.
    std::vector<TStep> VisiblePages() const;
    // Selects the row carrying AValue in a page's choice list.
    static void Choose(class TChoiceList& AList, int AValue);

    static constexpr int FixtureComNumber = 7;

    TTempFolder FSerialFolder;
    TEnvironmentVariable FSerialDir{"VANTREL_SERIAL_DIR", FSerialFolder.Path()};
    TScriptedDialogs FDialogs;
    TDriverConfigFile FDriverConfig{"5.19.0.1100"};
    TSystemctlStandIn FSystemctl;
    TSystemctlServiceControl FServices;
    platform::TManualClock FClock;
    std::unique_ptr<TEmulatedRegister> FRegister;
    std::unique_ptr<TfmMain> FMain;
};
