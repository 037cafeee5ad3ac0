#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "SystemctlStandIn.h"
#include "qt/UserDialogs.h"

// What the wizard's window tests share: dialogs that the test answers, the controller put back to
// its start values, the shared driver pointed at a kkt-emulator process, and (SystemctlStandIn.h) a
// stand-in systemctl.

// Records every box and answers questions from queues (an empty queue answers Cancel / No).
class TScriptedDialogs final : public IUserDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    TBoxAnswer ShowBox(QWidget* AParent, const TBox& ABox) override;
    int ExecModal(QDialog& ADialog) override;

    std::deque<bool> QueryAnswers;
    std::deque<bool> ExitAnswers;
    // Acts on a modal dialog in place of the user and returns its result.
    std::function<int(QDialog&)> ModalAction;

    // Every box as described, in the order shown; by kind below.
    std::vector<TBox> Boxes;
    std::vector<std::string> Queries;
    std::vector<std::string> Errors;
    // Plain and warning boxes, a warning as "<caption> <text>".
    std::vector<std::string> Messages;
    int ExitQuestions = 0;
};

// The controller's fields as a new run of the program has them; the driver freed.
void ResetWizardState();

// The adapter dialog as the search page runs it, with the adapters' proposal: AIP and AMask get
// the choice whatever the result; AdapterDialogApply or AdapterDialogCancel.
int ExecuteAdapterParamsDlg(std::string& AIP, std::string& AMask);

// A kkt-emulator process and the shared driver reaching it over TCP; the controller holds the
// register's identity as the search page leaves it.
class TEmulatedRegister {
public:
    explicit TEmulatedRegister(const std::vector<std::string>& AArguments);
    ~TEmulatedRegister();
    TEmulatedRegister(const TEmulatedRegister&) = delete;
    TEmulatedRegister& operator=(const TEmulatedRegister&) = delete;

    TEmulatorProcess& Process() { return *FProcess; }
    // Whether the register answers on its serial line COM<AComNumber> at 115200 bit/s within
    // ALimit: after a restart, which ends on the emulator's own timer.
    static bool AnswersOnLine(int AComNumber, std::chrono::milliseconds ALimit);

private:
    std::unique_ptr<TEmulatorProcess> FProcess;
};

// A driver configuration file reporting a given version, named by KASSOR_DRIVER_CONF while the
// object lives; an empty version names a file that does not exist (driver not installed).
class TDriverConfigFile {
public:
    explicit TDriverConfigFile(const std::string& AVersion);
    ~TDriverConfigFile();
    TDriverConfigFile(const TDriverConfigFile&) = delete;
    TDriverConfigFile& operator=(const TDriverConfigFile&) = delete;

private:
    TTempFolder FFolder;
    std::unique_ptr<TEnvironmentVariable> FVariable;
};
