/*
 * Global test hooks for the window tests, each installed in a constructor and removed or freed in
 * the matching destructor. Scripted dialogs answer boxes from queues and sort what they show. The
 * emulated register rebuilds the shared driver on loopback TCP and copies the register's identity
 * into the controller. A temporary driver configuration file is named by an environment variable
 * for as long as the object lives.
 */
#include "GuiTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/untController.h"
#include "driver/KassorDriverConfig.h"
#include "driver/KassorEmulatorBackend.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"
#include "flow/AdapterDialogPresenter.h"
#include "qt/fmuAdapterParamsDlg.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t DriverTimeoutMs = 5000;

} // namespace

TScriptedDialogs::TScriptedDialogs()
{
    SetUserDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs()
{
    SetUserDialogs(nullptr);
}

TBoxAnswer TScriptedDialogs::ShowBox(QWidget*, const TBox& ABox)
{
    Boxes.push_back(ABox);
    // Pops the front answer; an empty queue gives false, so an unscripted question gets Cancel or
    // No.
    const auto take = [](std::deque<bool>& AAnswers) {
        if (AAnswers.empty())
            return false;
        const bool Answer = AAnswers.front();
        AAnswers.pop_front();
        return Answer;
    };
    // Yes/No and OK/Cancel boxes return here, so they never land in Errors or Messages; only OK
    // boxes fall through to be sorted by icon.
    switch (ABox.Buttons) {
    case TBoxButtons::bbOkCancel:
        Queries.push_back(ABox.Text);
        return take(QueryAnswers) ? TBoxAnswer::bnOk : TBoxAnswer::bnCancel;
    case TBoxButtons::bbYesNo:
        ++ExitQuestions;
        return take(ExitAnswers) ? TBoxAnswer::bnYes : TBoxAnswer::bnNo;
    case TBoxButtons::bbOk:
        break;
    }
    if (ABox.Icon == TBoxIcon::biError)
        Errors.push_back(ABox.Text);
    else if (ABox.Icon == TBoxIcon::biWarning)
        Messages.push_back(ABox.Title + " " + ABox.Text);
    else
        Messages.push_back(ABox.Text);
    return TBoxAnswer::bnOk;
}

int TScriptedDialogs::ExecModal(QDialog& ADialog)
{
    // Without a ModalAction, every modal dialog returns 0.
    return ModalAction ? ModalAction(ADialog) : 0;
}

void ResetWizardState()
{
    FreeDriver();
    auto& C = Controller();
    C.DeviceConnectionParams = {};
    C.DeviceParams = {};
    C.WorkType = wtUnknown;
    DefaultInterfaceParams(C.NCMParams);
    DefaultInterfaceParams(C.RNDISParams);
    DefaultInterfaceParams(C.EthernetParams);
    // Set after the defaults, so Ethernet starts without the proxy whatever DefaultInterfaceParams
    // fills in.
    C.EthernetParams.SocksEnabled = false;
    C.WifiParams = {};
    C.WiFiMode = WiFiModeOff;
}

int ExecuteAdapterParamsDlg(std::string& AIP, std::string& AMask)
{
    TAdapterDialogPresenter Presenter(DefaultAdapterAddress());
    TQtFlowDialogs Dialogs(nullptr);
    const bool Applied = Dialogs.RunAdapterDialog(Presenter);
    // The presenter's choice is copied out even when the dialog was cancelled.
    const auto Chosen = Presenter.Chosen();
    AIP = Chosen.Address;
    AMask = Chosen.Mask;
    return Applied ? AdapterDialogApply : AdapterDialogCancel;
}

TEmulatedRegister::TEmulatedRegister(const std::vector<std::string>& AArguments)
    : FProcess(std::make_unique<TEmulatorProcess>(AArguments))
{
    // Any driver left by an earlier register is freed before the new one is created.
    FreeDriver();
    const auto Port = FProcess->Port();
    CreateDriver([Port] {
        auto D = std::make_unique<TKassor>(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{}));
        D->SetConnectionType(ConnectionTypeTCP);
        D->SetIPAddress("127.0.0.1");
        D->SetTCPPort(Port);
        D->SetTimeout(DriverTimeoutMs);
        return D;
    });
    auto& D = Driver();
    CheckDriverResult(D, D.ReadSerialNumber());
    auto& C = Controller();
    C.DeviceParams.SerialNumber = D.SerialNumber();
    C.DeviceParams.UIN = ReadTableString(D, kktlink::stIdentity, kktlink::IdentityRow, kktlink::ifUIN);
    C.DeviceConnectionParams.SerialNumber = D.SerialNumber();
    // The driver is left disconnected once the identity is read.
    D.Disconnect();
}

TEmulatedRegister::~TEmulatedRegister()
{
    FreeDriver();
}

// Each attempt uses a fresh serial connection; a nonzero status disconnects, checks the deadline,
// then sleeps 20 ms. The deadline is checked only after a failed attempt, so a call can run up to
// about one AttemptMs past ALimit.
bool TEmulatedRegister::AnswersOnLine(int AComNumber, std::chrono::milliseconds ALimit)
{
    constexpr std::int32_t BaudCode115200 = 6;
    constexpr std::int32_t AttemptMs = 1000;
    TKassor D(std::make_unique<TKassorEmulatorBackend>(TKassorDriverConfig{}));
    D.SetConnectionType(ConnectionTypeSerial);
    D.SetComNumber(AComNumber);
    D.SetBaudRate(BaudCode115200);
    D.SetTimeout(AttemptMs);
    D.SetPassword(30);
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    while (D.GetECRStatus() != 0) {
        D.Disconnect();
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    D.Disconnect();
    return true;
}

TDriverConfigFile::TDriverConfigFile(const std::string& AVersion)
{
    const auto Path = fs::path(FFolder.Path()) / "kassor.conf";
    // An empty version writes no file, yet the variable below still names the path.
    if (!AVersion.empty()) {
        int Parts[4] = {};
        // Parts that are missing stay 0. For example, "5.19.0.1100" writes MajorVersion=5,
        // MinorVersion=19, Release=0, Build=1100.
        std::sscanf(AVersion.c_str(), "%d.%d.%d.%d", &Parts[0], &Parts[1], &Parts[2], &Parts[3]);
        std::ofstream(Path) << "[driver]\nMajorVersion=" << Parts[0] << "\nMinorVersion=" << Parts[1]
                            << "\nRelease=" << Parts[2] << "\nBuild=" << Parts[3] << "\n";
    }
    // The variable is set only after the file is written.
    FVariable = std::make_unique<TEnvironmentVariable>("KASSOR_DRIVER_CONF", Path.string());
}

TDriverConfigFile::~TDriverConfigFile() = default;
