#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <QMargins>

#include "qt/UserDialogs.h"

class QDialog;
class QWidget;
class TfmAdapterParamsDlg;

// What the tour needs around the wizard's window: a screen with a window manager of its own, so
// that every picture shows the window's frame and title; pictures and their index; the wizard's
// own boxes, pictured and answered as an engineer would; real-time waits that keep the window's
// events running; and the network namespace it runs in. Main thread.

// A program run in the background (never through a shell), ended and waited for when the object
// goes.
class TChildProcess {
public:
    // APassFd: a descriptor of the caller's the program gets as its APassAs; -1 for none.
    explicit TChildProcess(const std::vector<std::string>& AArguments, int APassFd = -1, int APassAs = -1);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    // Still running (has not exited).
    bool Running();

private:
    pid_t FPid = -1;
    bool FEnded = false;
};

// An X server in memory with a small window manager, for the tour's windows alone: DISPLAY names
// it while the object lives.
class TTourScreen {
public:
    TTourScreen();
    ~TTourScreen();
    TTourScreen(const TTourScreen&) = delete;
    TTourScreen& operator=(const TTourScreen&) = delete;

    // The server answers and the window manager runs; otherwise Problem() says why not.
    bool Ready() const { return FProblem.empty(); }
    const std::string& Problem() const { return FProblem; }

private:
    std::unique_ptr<TChildProcess> FServer;
    std::unique_ptr<TChildProcess> FManager;
    std::string FProblem;
};

// Saves pictures of windows, with their frame and title as the window manager draws them, into
// one folder, numbered in the order taken, and writes index.html with the pictures under the
// heading of the road they were taken on.
class TTourRecorder {
public:
    explicit TTourRecorder(std::string AFolder);

    // Saves the top-level window AWindow as "<NN>-<AName>.png" and lists it under ACaption.
    // False when the window's frame has not been seen in time: the picture then takes the frame of
    // the windows before it, or none when there were none.
    bool Picture(QWidget& AWindow, const std::string& AName, const std::string& ACaption);
    // A heading in the index before the road's pictures.
    void Road(const std::string& ATitle);
    void WriteIndex() const;

    const std::string& Folder() const { return FFolder; }
    std::string IndexPath() const { return FFolder + "/index.html"; }
    int Unframed() const { return FUnframed; }

private:
    struct TEntry {
        std::string File; // empty for a road heading
        std::string Caption;
    };
    std::string FFolder;
    std::vector<TEntry> FEntries;
    int FCount = 0;
    int FUnframed = 0;
    // The window manager's frame around a window, as seen last.
    QMargins FFrameMargins;
};

// The wizard's own boxes, built by the product's code: each is shown, pictured and answered by
// clicking one of its buttons, as the engineer would. Questions are answered with their accepting
// button unless the road asked for the other; the adapter dialog is answered by AdapterAction.
class TTourDialogs final : public TMessageBoxDialogs {
public:
    explicit TTourDialogs(TTourRecorder& ARecorder) : FRecorder(ARecorder) {}

    // The next box is pictured as AName with ACaption (the box's own text follows it).
    void Expect(const std::string& AName, const std::string& ACaption);
    // The next question is answered with its declining button (Cancel, No).
    void DeclineNext() { FDecline = true; }

    int ExecModal(QDialog& ADialog) override;

    // Acts on the adapter dialog in place of the engineer (pictures included) and clicks one of
    // its two buttons.
    std::function<void(TfmAdapterParamsDlg&)> AdapterAction;
    // Every box's text in the order shown.
    std::vector<std::string> Shown;
    int DialogsShown = 0;

protected:
    void RunBox(QMessageBox& ABox) override;

private:
    TTourRecorder& FRecorder;
    std::string FName;
    std::string FCaption;
    bool FDecline = false;
};

// Whether the screen's window manager frames a window within a generous deadline: a window shown
// before it has taken over the screen keeps no frame.
bool WindowManagerFrames();

// Keeps the platform's notes about window size hints out of the tour's output.
void QuietPlatformNotes();

// Lets the window's events run until ACondition holds or ALimitMs has passed in real time.
bool WaitUntil(const std::function<bool()>& ACondition, int ALimitMs);
// Lets the window's events run for AMilliseconds.
void LetRun(int AMilliseconds);

// Runs a program with an argument vector (never a shell) and waits: true when it exited with 0.
bool RunProgram(const std::vector<std::string>& AArguments);
// The same, with the program's standard output.
bool RunProgram(const std::vector<std::string>& AArguments, std::string& AOutput);
// Whether a program of that name is on the PATH.
bool ProgramAvailable(const std::string& AName);

// Moves the whole process into a new network namespace of its own with its loopback up, so that
// the tour's registers, ports and adapters touch nothing of the machine's. Needs root; call it
// before any thread starts. False (with the reason on standard error) when it cannot.
bool EnterOwnNetworkNamespace();
