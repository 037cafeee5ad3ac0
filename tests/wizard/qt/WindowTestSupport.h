#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDialog>

#include "FreePort.h"
#include "TestNetns.h"
#include "qt/UserDialogs.h"

// What the window tests share: an offscreen application, dialogs that the test answers and that
// remember what they were asked, real-time waits that keep window events running, and moving the
// test's main thread into a network namespace of its own. Main thread only.

inline QApplication& TestApplication()
{
    static int Argc = 1;
    static char Name[] = "orvane-window-test";
    static char* Argv[] = {Name, nullptr};
    static QApplication* Application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(Argc, Argv);
    }();
    return *Application;
}

// Every box is recorded in order as described (Boxes) and as "<kind>: <text>" (Shown); questions
// get Answer, the adapter dialog AdapterAnswer.
class TAnsweringDialogs final : public IUserDialogs {
public:
    TAnsweringDialogs() { SetUserDialogs(this); }
    ~TAnsweringDialogs() override { SetUserDialogs(nullptr); }
    TAnsweringDialogs(const TAnsweringDialogs&) = delete;
    TAnsweringDialogs& operator=(const TAnsweringDialogs&) = delete;

    TBoxAnswer ShowBox(QWidget*, const TBox& ABox) override
    {
        Boxes.push_back(ABox);
        switch (ABox.Buttons) {
        case TBoxButtons::bbOkCancel:
            Record("query", ABox.Text);
            return Answer ? TBoxAnswer::bnOk : TBoxAnswer::bnCancel;
        case TBoxButtons::bbYesNo:
            Record("exit", "");
            return Answer ? TBoxAnswer::bnYes : TBoxAnswer::bnNo;
        case TBoxButtons::bbOk:
            break;
        }
        if (ABox.Icon == TBoxIcon::biError)
            Record("error", ABox.Text);
        else if (ABox.Icon == TBoxIcon::biWarning)
            Record("warning", ABox.Title + " " + ABox.Text);
        else
            Record("message", ABox.Text);
        return TBoxAnswer::bnOk;
    }
    int ExecModal(QDialog& ADialog) override
    {
        return Record("dialog", ADialog.objectName().toStdString()), AdapterAnswer;
    }

    bool Answer = true;
    int AdapterAnswer = 2;
    // Every box as described, in the order shown.
    std::vector<TBox> Boxes;
    std::vector<std::string> Shown;

private:
    void Record(const char* AKind, const std::string& AText) { Shown.push_back(std::string(AKind) + ": " + AText); }
};

// A UDP port that nothing listens on now: the announcement port of one test's search,
// apart from every other search on the machine.
inline std::uint16_t FreeUdpPort()
{
    return FreePort(TPortKind::pkUdp, "0.0.0.0");
}

// Lets window events run until ACondition holds; the limit only keeps a broken build from hanging.
inline bool WaitWithEvents(const std::function<bool()>& ACondition,
                           std::chrono::milliseconds ALimit = std::chrono::seconds(60))
{
    const auto Deadline = std::chrono::steady_clock::now() + ALimit;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The calling thread, and the programs it starts, in ANetns for the life of the object.
class TInsideNetns {
public:
    explicit TInsideNetns(const TTestNetns& ANetns) : FHome(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int Target = ::open(ANetns.Path().c_str(), O_RDONLY | O_CLOEXEC);
        const bool Entered = Target >= 0 && ::setns(Target, CLONE_NEWNET) == 0;
        if (Target >= 0)
            ::close(Target);
        if (!Entered)
            throw std::runtime_error("cannot enter the test's network namespace");
    }
    ~TInsideNetns()
    {
        ::setns(FHome, CLONE_NEWNET);
        ::close(FHome);
    }
    TInsideNetns(const TInsideNetns&) = delete;
    TInsideNetns& operator=(const TInsideNetns&) = delete;

private:
    int FHome;
};
