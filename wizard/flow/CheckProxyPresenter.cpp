/*
 * Checks the proxy service in up to two background tasks: the first asks whether it is installed
 * and running, the second, only for an installed but stopped service, starts it and waits. Results
 * come back through shared_ptr-held values that the completions read. The completions fill FView
 * and call Changed, and ResetView sets both lines back to unknown on each show.
 */
#include "flow/CheckProxyPresenter.h"

#include <memory>

#include "engine/ServiceManager.h"
#include "flow/Texts.h"

namespace {

// What the service manager said, asked off the flow's thread.
struct TServiceFacts {
    bool Installed = false;
    bool Running = false;
};

} // namespace

TCheckProxyPresenter::TCheckProxyPresenter(IStepHost& AHost) : TStepPresenter(AHost)
{
    FView.Installed = {texts::ServiceUnknown, clBlack};
    FView.Started = {texts::ServiceUnknown, clBlack};
}

void TCheckProxyPresenter::ResetView()
{
    // Back is disabled on every reset, and the code shown here never enables it again.
    Host().EnablePrev(false);
    FView.RecommendationVisible = false;
    FView.Installed = {texts::ServiceUnknown, clBlack};
    FView.Started = {texts::ServiceUnknown, clBlack};
    Changed();
}

void TCheckProxyPresenter::FormShow()
{
    ResetView();
}

void TCheckProxyPresenter::OnPageShow()
{
    ResetView();
    auto facts = std::make_shared<TServiceFacts>();
    Host().RunTask(
        [facts] {
            facts->Installed = IsServiceInstalled(ProxyServiceName);
            // Running is only asked for when the service is installed, so a missing service costs
            // one query.
            facts->Running = facts->Installed && IsServiceRunning(ProxyServiceName);
        },
        [this, facts](std::exception_ptr AFailure) {
            // A failed query is rethrown in the completion, leaving the unknown lines in place.
            if (AFailure)
                std::rethrow_exception(AFailure);
            if (!facts->Installed) {
                FView.Installed = {texts::ServiceNotInstalled, clRed};
                FView.Started = {texts::ServiceNotRunning, clRed};
                FView.Recommendation = texts::ServiceInstallAdvice;
                FView.RecommendationVisible = true;
                Changed();
                return;
            }
            // A service that already runs goes straight to the result, with no start.
            if (facts->Running) {
                ShowResult(true);
                return;
            }
            FView.Installed = {texts::ServiceInstalled, clGreen};
            FView.Started = {texts::ServiceStarting, clBlack};
            Changed();
            // Shared because the task writes the flag and the later completion reads it.
            auto started = std::make_shared<bool>(false);
            Host().RunTask([started] { *started = StartServiceWait(ProxyServiceName); },
                           [this, started](std::exception_ptr AStartFailure) {
                               if (AStartFailure)
                                   std::rethrow_exception(AStartFailure);
                               ShowResult(*started);
                           });
        });
}

void TCheckProxyPresenter::ShowResult(bool ARunning)
{
    FView.Installed = {texts::ServiceInstalled, clGreen};
    FView.Started =
        ARunning ? TStatusLine{texts::ServiceRunning, clGreen} : TStatusLine{texts::ServiceStartFailed, clRed};
    FView.RecommendationVisible = false;
    Changed();
}
