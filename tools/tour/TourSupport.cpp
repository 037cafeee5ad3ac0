/*
 * Supports an automated picture tour of the Qt application on a private X display. TTourScreen
 * finds the needed programs on PATH, starts an X server that reports its display number through a
 * pipe, points DISPLAY at it and then starts a window manager. WindowManagerFrames waits until
 * that manager frames windows. TTourDialogs answers message boxes and modal dialogs without a
 * user, and TTourRecorder::Picture photographs each one with its frame. Road adds headings, and
 * WriteIndex writes the collected entries to an HTML page. WaitUntil and LetRun keep Qt's events
 * flowing while each step waits against a deadline.
 */
#include "TourSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <fmt/format.h>

#include "platform/FileDescriptor.h"
#include "qt/fmuAdapterParamsDlg.h"

// Passed to posix_spawnp so each child gets the current environment, including a DISPLAY set
// earlier in this process.
extern char** environ;

namespace {

// Each turn of WaitUntil processes events for up to this long and then sleeps for as long again,
// so a condition is checked every 20 to 40 ms.
constexpr int EventSliceMs = 20;
// Real-time limits; each only keeps a broken machine from hanging the tour.
constexpr int ScreenStartLimitMs = 15000;
constexpr int FrameLimitMs = 5000;
constexpr int BoxShowLimitMs = 5000;
// The window manager paints a frame's title after it has announced the frame's extents.
constexpr int FramePaintMs = 60;
constexpr int EndLimitMs = 5000;
// The descriptor the X server writes its display number to.
constexpr int DisplayFd = 3;
// Width x height x colour depth of the server's screen 0.
constexpr const char* ScreenGeometry = "1024x768x24";
constexpr std::size_t ReadChunk = 256;
// The window that shows whether the window manager has taken over the screen; a window shown
// before it did is shown again after this long.
constexpr int ProbeSize = 100;
constexpr int ProbeFrameLimitMs = 500;

// Only the end is trimmed: the server's "1\n" becomes "1", and an all-blank text becomes empty.
std::string Trimmed(std::string AText)
{
    while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' '))
        AText.pop_back();
    return AText;
}

// The text of a box in a caption: one line, as quoted.
std::string OneLine(const QString& AText)
{
    return QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
}

// Escapes the four characters that matter in element text and in double-quoted attribute values,
// which are the only places WriteIndex puts this text.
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

bool TTourRecorder::Picture(QWidget& AWindow, const std::string& AName, const std::string& ACaption)
{
    // The counter is raised first and padded to two digits: the third picture named "box" is saved
    // as "03-box.png".
    const auto File = fmt::format("{:02}-{}.png", ++FCount, AName);
    // The frame is the window manager's: it is there once the window's frame is larger than the
    // window itself. Now and then a box's frame extents do not reach the toolkit in time; the
    // window manager frames every window alike, so the extents of the windows before serve then.
    const bool Framed =
        WaitUntil([&] { return AWindow.isVisible() && AWindow.frameGeometry() != AWindow.geometry(); }, FrameLimitMs);
    // The wait runs even when no frame appeared; the same 60 ms passes either way.
    LetRun(FramePaintMs);
    QPixmap Shot;
    if (Framed) {
        const QRect Frame = AWindow.frameGeometry();
        const QRect Inner = AWindow.geometry();
        // Margins are inner minus outer at each side. For a window at (5,25) sized 200x100 in a
        // frame at (0,0) sized 210x130, they come out as 5, 25, 5, 5. They are kept in
        // FFrameMargins for a later window whose extents come late.
        FFrameMargins = QMargins(Inner.left() - Frame.left(), Inner.top() - Frame.top(), Frame.right() - Inner.right(),
                                 Frame.bottom() - Inner.bottom());
    } else if (!FFrameMargins.isNull())
        std::fprintf(stderr, "tour: %s framed as the windows before it\n", File.c_str());
    // The screen grab of the window's area plus the margins includes the manager's title and
    // borders; QWidget::grab would show only the window's own contents.
    if (AWindow.screen() && !FFrameMargins.isNull()) {
        const QRect Frame = AWindow.geometry().marginsAdded(FFrameMargins);
        Shot = AWindow.screen()->grabWindow(0, Frame.x(), Frame.y(), Frame.width(), Frame.height());
    } else {
        // FUnframed counts the pictures taken without any known frame.
        ++FUnframed;
        std::fprintf(stderr, "tour: %s has no frame of the window manager's\n", File.c_str());
        Shot = AWindow.grab();
    }
    // A failed save is only reported. The entry is still added, so the index keeps its numbering.
    if (!Shot.save(QString::fromStdString(FFolder + "/" + File)))
        std::fprintf(stderr, "tour: cannot save %s\n", File.c_str());
    FEntries.push_back({File, ACaption});
    std::printf("  picture %s: %s\n", File.c_str(), ACaption.c_str());
    std::fflush(stdout);
    return Framed;
}

void TTourRecorder::Road(const std::string& ATitle)
{
    // An empty file name marks the entry as a heading; WriteIndex tells the two kinds apart by
    // that alone.
    FEntries.push_back({"", ATitle});
    std::printf("road: %s\n", ATitle.c_str());
    std::fflush(stdout);
}

void TTourRecorder::WriteIndex() const
{
    // The index is rewritten from scratch, listing the entries in the order they were recorded.
    std::ofstream Out(IndexPath());
    Out << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>orvane: the tour</title>\n"
           "<style>body{font-family:sans-serif} figure{margin:0 0 24px 0} figcaption{margin-bottom:4px}</style>"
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

void TTourDialogs::Expect(const std::string& AName, const std::string& ACaption)
{
    // These apply only to the next box RunBox shows; RunBox clears them afterwards.
    FName = AName;
    FCaption = ACaption;
}

// The answer is the first button with the accept or yes role. When declining, or when no button
// has such a role, the escape button is used, or else the first button. With no buttons at all the
// answer is null and the box is closed instead. The box is shown and photographed before it is
// answered.
void TTourDialogs::RunBox(QMessageBox& ABox)
{
    const auto Text = ABox.text().toStdString();
    Shown.push_back(Text);
    std::printf("  box: %s\n", Text.c_str());
    QAbstractButton* Answer = nullptr;
    for (auto* Button : ABox.buttons()) {
        const auto Role = ABox.buttonRole(Button);
        if (!Answer && (Role == QMessageBox::AcceptRole || Role == QMessageBox::YesRole))
            Answer = Button;
    }
    if (FDecline || !Answer)
        Answer = ABox.escapeButton() ? ABox.escapeButton() : ABox.buttons().value(0);
    ABox.show();
    WaitUntil([&] { return ABox.isVisible(); }, BoxShowLimitMs);
    const auto Name = FName.empty() ? std::string("box") : FName;
    const auto Caption = FCaption.empty() ? "Box \"" + ABox.windowTitle().toStdString() + "\"" : FCaption;
    FRecorder.Picture(ABox, Name,
                      Caption + ": \"" + OneLine(ABox.text()) + "\" (answered \"" +
                          (Answer ? Answer->text().toStdString() : std::string()) + "\")");
    // The name, the caption and the decline flag hold for a single box, so they are reset before
    // it is answered.
    FName.clear();
    FCaption.clear();
    FDecline = false;
    if (Answer)
        Answer->click();
    else
        ABox.close();
    WaitUntil([&] { return !ABox.isVisible(); }, BoxShowLimitMs);
}

int TTourDialogs::ExecModal(QDialog& ADialog)
{
    ++DialogsShown;
    // The result is preset to cancel, so a dialog that closes without setting a result reports
    // cancel.
    ADialog.setResult(AdapterDialogCancel);
    ADialog.show();
    WaitUntil([&] { return ADialog.isVisible(); }, BoxShowLimitMs);
    auto* Adapter = dynamic_cast<TfmAdapterParamsDlg*>(&ADialog);
    // Only the adapter-parameters dialog is handed to AdapterAction; any other dialog, or this one
    // when no action is set, is rejected.
    if (Adapter && AdapterAction)
        AdapterAction(*Adapter);
    else
        ADialog.reject();
    WaitUntil([&] { return !ADialog.isVisible(); }, BoxShowLimitMs);
    return ADialog.result();
}

// Each round shows the probe window and gives the manager 500 ms to frame it, then hides it so the
// next show maps it anew. This lets a manager that started after the first show pick the window
// up. The rounds stop after 15 s.
bool WindowManagerFrames()
{
    QWidget Probe;
    Probe.resize(ProbeSize, ProbeSize);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScreenStartLimitMs);
    while (std::chrono::steady_clock::now() < Deadline) {
        Probe.show();
        if (WaitUntil([&] { return Probe.frameGeometry() != Probe.geometry(); }, ProbeFrameLimitMs))
            return true;
        Probe.hide();
        LetRun(EventSliceMs);
    }
    return false;
}

void QuietPlatformNotes()
{
    // Installing a null handler restores Qt's default and returns the handler that was there
    // before. The static keeps that handler, so the lambda below needs no capture and can convert
    // to a plain function pointer.
    static const QtMessageHandler Previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
        // The offscreen platform says so for every message box; it changes nothing in a picture.
        if (AText.contains(QStringLiteral("propagateSizeHints")))
            return;
        if (Previous)
            Previous(AType, AContext, AText);
    });
}

// The condition is tested before any event is processed, so a condition already true returns at
// once. A limit of 0 still tests the condition once and processes events once.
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
    // The condition is never true, so events keep being processed for the whole span.
    WaitUntil([] { return false; }, AMilliseconds);
}

namespace {

// Starts AArguments with the standard output on AOutputFd and APassFd as the program's APassAs
// (each when not -1); -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& AArguments, int AOutputFd, int APassFd = -1, int APassAs = -1)
{
    std::vector<char*> Argv;
    // The strings are copied because posix_spawnp takes non-const char pointers.
    std::vector<std::string> Copy = AArguments;
    for (auto& Argument : Copy)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    ::posix_spawn_file_actions_init(&Actions);
    if (AOutputFd >= 0)
        ::posix_spawn_file_actions_adddup2(&Actions, AOutputFd, STDOUT_FILENO);
    if (APassFd >= 0)
        ::posix_spawn_file_actions_adddup2(&Actions, APassFd, APassAs);
    pid_t Pid = -1;
    const int Error = ::posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&Actions);
    return Error == 0 ? Pid : -1;
}

int WaitExit(pid_t APid)
{
    int Status = 0;
    // Retries only when a signal interrupts the wait; any other failure returns the status as it
    // stands.
    while (::waitpid(APid, &Status, 0) < 0 && errno == EINTR) {
    }
    return Status;
}

// Reads AFd until it ends or ALimitMs has passed.
std::string ReadAll(int AFd, int ALimitMs)
{
    std::string Text;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ALimitMs);
    char Chunk[ReadChunk];
    for (;;) {
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
        pollfd Poll{AFd, POLLIN, 0};
        if (Left <= 0 || ::poll(&Poll, 1, static_cast<int>(Left)) <= 0)
            return Text;
        const auto Got = ::read(AFd, Chunk, sizeof Chunk);
        if (Got <= 0)
            return Text;
        Text.append(Chunk, static_cast<std::size_t>(Got));
        if (Text.find('\n') != std::string::npos)
            return Text;
    }
}

} // namespace

bool RunProgram(const std::vector<std::string>& AArguments)
{
    // The child shares this process's standard output. The call succeeds only on a normal exit
    // with code 0.
    const pid_t Pid = Spawn(AArguments, -1);
    if (Pid < 0)
        return false;
    const int Status = WaitExit(Pid);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool RunProgram(const std::vector<std::string>& AArguments, std::string& AOutput)
{
    int Ends[2] = {-1, -1};
    if (::pipe2(Ends, O_CLOEXEC) != 0)
        return false;
    platform::TFileDescriptor ReadEnd(Ends[0]);
    pid_t Pid = -1;
    {
        // The write end is closed in this process as soon as the child is spawned, so the read
        // below sees end of file once the child has exited.
        platform::TFileDescriptor WriteEnd(Ends[1]);
        Pid = Spawn(AArguments, WriteEnd.Get());
    }
    if (Pid < 0)
        return false;
    AOutput.clear();
    char Chunk[ReadChunk];
    for (;;) {
        const auto Got = ::read(ReadEnd.Get(), Chunk, sizeof Chunk);
        if (Got > 0)
            AOutput.append(Chunk, static_cast<std::size_t>(Got));
        else if (Got == 0 || errno != EINTR)
            break;
    }
    const int Status = WaitExit(Pid);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

bool ProgramAvailable(const std::string& AName)
{
    const char* Path = std::getenv("PATH");
    std::string Folders = Path ? Path : "";
    std::size_t Start = 0;
    // Using <= lets an empty last folder, as in a PATH ending in ':', still be tried. An empty
    // folder yields "/" plus the name. For PATH "/usr/bin:/bin", "/usr/bin/Xvfb" is checked before
    // "/bin/Xvfb".
    while (Start <= Folders.size()) {
        auto End = Folders.find(':', Start);
        if (End == std::string::npos)
            End = Folders.size();
        const auto Candidate = Folders.substr(Start, End - Start) + "/" + AName;
        if (::access(Candidate.c_str(), X_OK) == 0)
            return true;
        Start = End + 1;
    }
    return false;
}

TChildProcess::TChildProcess(const std::vector<std::string>& AArguments, int APassFd, int APassAs)
    : FPid(Spawn(AArguments, -1, APassFd, APassAs))
{
}

// Nothing is sent when the spawn failed or the child has already been reaped. Otherwise the child
// gets SIGTERM and is polled for up to 5 s. After that it is killed and reaped.
TChildProcess::~TChildProcess()
{
    if (FPid <= 0 || FEnded)
        return;
    ::kill(FPid, SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EndLimitMs);
    while (Running()) {
        if (std::chrono::steady_clock::now() > Deadline) {
            ::kill(FPid, SIGKILL);
            WaitExit(FPid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(EventSliceMs));
    }
}

bool TChildProcess::Running()
{
    if (FPid <= 0 || FEnded)
        return false;
    int Status = 0;
    // A successful reap is latched in FEnded, so the child is never waited for twice.
    if (::waitpid(FPid, &Status, WNOHANG) == FPid)
        FEnded = true;
    return !FEnded;
}

TTourScreen::TTourScreen()
{
    // Each failure leaves its reason in FProblem and stops the setup there; later steps are not
    // attempted.
    if (!ProgramAvailable("Xvfb") || !ProgramAvailable("openbox")) {
        FProblem = "Xvfb and openbox are needed (scripts/install-deps.sh installs them)";
        return;
    }
    int Ends[2] = {-1, -1};
    if (::pipe2(Ends, O_CLOEXEC) != 0) {
        FProblem = std::strerror(errno);
        return;
    }
    platform::TFileDescriptor ReadEnd(Ends[0]);
    {
        // The server picks a free display and writes its number to DisplayFd.
        platform::TFileDescriptor WriteEnd(Ends[1]);
        // The pipe's write end becomes descriptor 3 in the server, which is the descriptor the
        // server is told to write its display number to.
        FServer = std::make_unique<TChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd",
                                                                           std::to_string(DisplayFd), "-screen", "0",
                                                                           ScreenGeometry, "-nolisten", "tcp"},
                                                  WriteEnd.Get(), DisplayFd);
    }
    // Waits up to 15 s for the display number's line.
    const auto Number = Trimmed(ReadAll(ReadEnd.Get(), ScreenStartLimitMs));
    if (!FServer->Started() || Number.empty()) {
        FProblem = "the X server did not start";
        return;
    }
    ::setenv("DISPLAY", (":" + Number).c_str(), 1);
    FManager = std::make_unique<TChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
    if (!FManager->Started())
        FProblem = "the window manager did not start";
}

TTourScreen::~TTourScreen() = default;

bool EnterOwnNetworkNamespace()
{
    // A new network namespace starts with only a loopback interface, and that interface is down,
    // so it is brought up next. The ip child inherits the namespace. Making the namespace needs
    // the privilege to unshare.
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
