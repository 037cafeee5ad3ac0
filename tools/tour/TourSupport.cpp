#include "TourSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include <fmt/format.h>

#include "flow/Texts.h"

extern char** environ;

namespace {

constexpr int EventSliceMs = 20;

QString BoxText(const std::string& AText)
{
    return QString::fromUtf8(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string HtmlText(const std::string& AText)
{
    std::string Out;
    for (const char C : AText) {
        switch (C) {
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        case '&':
            Out += "&amp;";
            break;
        case '"':
            Out += "&quot;";
            break;
        default:
            Out += C;
        }
    }
    return Out;
}

} // namespace

TTourRecorder::TTourRecorder(std::string AFolder) : FFolder(std::move(AFolder))
{
}

void TTourRecorder::Picture(QWidget& AWidget, const std::string& AName, const std::string& ACaption)
{
    const auto File = fmt::format("{:02}-{}.png", ++FCount, AName);
    QApplication::processEvents();
    if (!AWidget.grab().save(QString::fromStdString(FFolder + "/" + File)))
        std::fprintf(stderr, "tour: cannot save %s\n", File.c_str());
    FEntries.push_back({File, ACaption});
    std::printf("  picture %s: %s\n", File.c_str(), ACaption.c_str());
    std::fflush(stdout);
}

void TTourRecorder::Road(const std::string& ATitle)
{
    FEntries.push_back({"", ATitle});
    std::printf("road: %s\n", ATitle.c_str());
    std::fflush(stdout);
}

void TTourRecorder::WriteIndex() const
{
    std::ofstream Out(IndexPath());
    Out << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>orvane: the tour</title>\n"
           "<style>body{font-family:sans-serif} figure{margin:0 0 24px 0} img{border:1px solid #888}</style>"
           "</head><body>\n<h1>orvane: the tour</h1>\n";
    for (const auto& Entry : FEntries) {
        if (Entry.File.empty())
            Out << "<h2>" << HtmlText(Entry.Caption) << "</h2>\n";
        else
            Out << "<figure><figcaption>" << HtmlText(Entry.File) << ": " << HtmlText(Entry.Caption)
                << "</figcaption><img src=\"" << HtmlText(Entry.File) << "\"></figure>\n";
    }
    Out << "</body></html>\n";
}

bool TTourDialogs::Query(QWidget*, const std::string& AMessage)
{
    PictureBox(QMessageBox::Information, "Внимание!", AMessage, "question", true);
    return true;
}

bool TTourDialogs::ConfirmExit(QWidget*)
{
    return true;
}

void TTourDialogs::ShowError(QWidget*, const std::string& AMessage)
{
    Errors.push_back(AMessage);
    std::printf("  error box: %s\n", AMessage.c_str());
    PictureBox(QMessageBox::Critical, texts::ApplicationTitle, AMessage, "error");
}

void TTourDialogs::ShowMessage(QWidget*, const std::string& AMessage)
{
    Messages.push_back(AMessage);
    PictureBox(QMessageBox::NoIcon, texts::ApplicationTitle, AMessage, "message");
}

void TTourDialogs::ShowWarning(QWidget*, const std::string& ACaption, const std::string& AMessage)
{
    Messages.push_back(AMessage);
    PictureBox(QMessageBox::Warning, ACaption, AMessage, "warning");
}

int TTourDialogs::ExecModal(QDialog& ADialog)
{
    ++DialogsShown;
    ADialog.show();
    LetRun(EventSliceMs);
    FRecorder.Picture(ADialog, "adapter-dialog",
                      "The adapter dialog: a register's USB adapter is present and nothing was found");
    ADialog.hide();
    return AdapterAnswer;
}

void TTourDialogs::PictureBox(int AIcon, const std::string& ATitle, const std::string& AText, const std::string& AName,
                              bool AWithCancel)
{
    QMessageBox Box(static_cast<QMessageBox::Icon>(AIcon), QString::fromStdString(ATitle), BoxText(AText),
                    QMessageBox::Ok);
    if (AWithCancel)
        Box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole);
    Box.show();
    LetRun(EventSliceMs);
    FRecorder.Picture(Box, AName, "Box: " + AText);
    Box.hide();
}

void QuietPlatformNotes()
{
    static const QtMessageHandler Previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
        // The offscreen platform says so for every message box; it changes nothing in a picture.
        if (AText.contains(QStringLiteral("propagateSizeHints")))
            return;
        if (Previous)
            Previous(AType, AContext, AText);
    });
}

bool WaitUntil(const std::function<bool()>& ACondition, int ALimitMs)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ALimitMs);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, EventSliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(EventSliceMs));
    }
    return true;
}

void LetRun(int AMilliseconds)
{
    WaitUntil([] { return false; }, AMilliseconds);
}

bool RunProgram(const std::vector<std::string>& AArguments)
{
    std::vector<char*> Argv;
    std::vector<std::string> Copy = AArguments;
    for (auto& Argument : Copy)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    if (::posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
        return false;
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool EnterOwnNetworkNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "tour: cannot make a network namespace of its own: %s\n", std::strerror(errno));
        return false;
    }
    if (!RunProgram({"ip", "link", "set", "lo", "up"})) {
        std::fprintf(stderr, "tour: cannot bring the loopback up in its network namespace\n");
        return false;
    }
    return true;
}
