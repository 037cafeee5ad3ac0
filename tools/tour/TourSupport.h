#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qt/UserDialogs.h"

class QWidget;

// What the tour needs around the wizard's window: pictures and their index, scripted answers to
// every modal box (each box also pictured), real-time waits that keep the window's events
// running, and the network namespace it runs in. Main thread only.

// Saves pictures of widgets into one folder, numbered in the order taken, and writes index.html
// listing them in that order.
class TTourRecorder {
public:
    explicit TTourRecorder(std::string AFolder);

    // Saves AWidget as "<NN>-<AName>.png" and lists it under ACaption in the index.
    void Picture(QWidget& AWidget, const std::string& AName, const std::string& ACaption);
    // A heading in the index before the road's pictures.
    void Road(const std::string& ATitle);
    void WriteIndex() const;

    const std::string& Folder() const { return FFolder; }
    std::string IndexPath() const { return FFolder + "/index.html"; }

private:
    struct TEntry {
        std::string File; // empty for a road heading
        std::string Caption;
    };
    std::string FFolder;
    std::vector<TEntry> FEntries;
    int FCount = 0;
};

// Answers every question with OK/Yes, pictures every box it is asked to show, and answers the
// adapter dialog with AdapterAnswer. The texts shown are kept for the roads' checks.
class TTourDialogs final : public IUserDialogs {
public:
    explicit TTourDialogs(TTourRecorder& ARecorder) : FRecorder(ARecorder) {}

    bool Query(QWidget* AParent, const std::string& AMessage) override;
    bool ConfirmExit(QWidget* AParent) override;
    void ShowError(QWidget* AParent, const std::string& AMessage) override;
    int ExecModal(QDialog& ADialog) override;
    void ShowMessage(QWidget* AParent, const std::string& AMessage) override;
    void ShowWarning(QWidget* AParent, const std::string& ACaption, const std::string& AMessage) override;

    int AdapterAnswer = 2;
    std::vector<std::string> Errors;
    std::vector<std::string> Messages;
    int DialogsShown = 0;

private:
    void PictureBox(int AIcon, const std::string& ATitle, const std::string& AText, const std::string& AName,
                    bool AWithCancel = false);

    TTourRecorder& FRecorder;
};

// Keeps the offscreen platform's notes about window size hints out of the tour's output.
void QuietPlatformNotes();

// Lets the window's events run until ACondition holds or ALimitMs has passed in real time.
bool WaitUntil(const std::function<bool()>& ACondition, int ALimitMs);
// Lets the window's events run for AMilliseconds.
void LetRun(int AMilliseconds);

// Runs a program with an argument vector (never a shell) and waits: true when it exited with 0.
bool RunProgram(const std::vector<std::string>& AArguments);

// Moves the whole process into a new network namespace of its own with its loopback up, so that
// the tour's registers, ports and adapters touch nothing of the machine's. Needs root; call it
// before any thread starts. False (with the reason on standard error) when it cannot.
bool EnterOwnNetworkNamespace();
