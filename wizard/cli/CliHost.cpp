/*
 * Answers the wizard's boxes with no one to click, and drives the search page's poll loop in place
 * of a window timer.
 */
#include "cli/CliHost.h"

#include <chrono>
#include <thread>

#include "core/OrvaneError.h"

// An error box throws its text; an OK box's text goes to the notes stream; a yes/no box gets yes
// and any other box OK.
TBoxAnswer TCliHost::ShowBox(const TBox& ABox)
{
    if (ABox.Icon == TBoxIcon::biError)
        throw EOrvaneError(ABox.Text);
    if (ABox.Buttons == TBoxButtons::bbOk && FNotes)
        *FNotes << ABox.Text << "\n";
    return ABox.Buttons == TBoxButtons::bbYesNo ? TBoxAnswer::bnYes : TBoxAnswer::bnOk;
}

void RunSearchPage(TSearchDevicePresenter& APage, const std::atomic<bool>& AInterrupted)
{
    APage.OnPageShow();
    // Each pass checks the interrupt before sleeping one poll interval, so a stop is noticed
    // within one interval.
    while (APage.View().Polling) {
        if (AInterrupted) {
            APage.StopSearchNow();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(TSearchDevicePresenter::PollIntervalMs));
        APage.Tick();
    }
}
