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
    auto Facts = std::make_shared<TServiceFacts>();
    Host().RunTask(
        [Facts] {
            Facts->Installed = IsServiceInstalled(ProxyServiceName);
            Facts->Running = Facts->Installed && IsServiceRunning(ProxyServiceName);
        },
        [this, Facts](std::exception_ptr AFailure) {
            if (AFailure)
                std::rethrow_exception(AFailure);
            if (!Facts->Installed) {
                FView.Installed = {texts::ServiceNotInstalled, clRed};
                FView.Started = {texts::ServiceNotRunning, clRed};
                FView.Recommendation = texts::ServiceInstallAdvice;
                FView.RecommendationVisible = true;
                Changed();
                return;
            }
            if (Facts->Running) {
                ShowResult(true);
                return;
            }
            FView.Installed = {texts::ServiceInstalled, clGreen};
            FView.Started = {texts::ServiceStarting, clBlack};
            Changed();
            auto Started = std::make_shared<bool>(false);
            Host().RunTask([Started] { *Started = StartServiceWait(ProxyServiceName); },
                           [this, Started](std::exception_ptr AStartFailure) {
                               if (AStartFailure)
                                   std::rethrow_exception(AStartFailure);
                               ShowResult(*Started);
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
