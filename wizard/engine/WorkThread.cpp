/*
 * Runs a task's DoExecute on a TNotifyThread and tracks a run through FStarted, which Execute sets
 * before the thread starts and ThreadTerminate clears when the thread ends. Stop sets the state's
 * stop text, waits for the worker and terminates it. Completion reaches the owner through
 * FOnCompleted, called from the thread's terminate callback.
 */
#include "engine/WorkThread.h"

namespace {

constexpr const char* StoppedText = "Операция прервана";
constexpr const char* CancellingText = "Операция отменяется...";

} // namespace

TWorkThread::TWorkThread(platform::IClock& AClock) : FState(AClock)
{
}

TWorkThread::~TWorkThread()
{
    // Joins the worker, whose callbacks capture this, so they cannot run after the object is gone.
    WaitForWorker();
}

void TWorkThread::WaitForWorker()
{
    if (FThread)
        FThread->WaitFor();
}

void TWorkThread::Execute()
{
    // Drops the previous run's thread object before a new one is made.
    FThread.reset();
    FState.MarkRunning();
    // Started from here on, not only once the worker runs: a Stop that comes at once must still
    // reach the body.
    FStarted = true;
    FThread = std::make_unique<TNotifyThread>([this](TNotifyThread&) { ThreadExecute(); });
    FThread->SetOnTerminate([this] { ThreadTerminate(); });
    FThread->Start();
}

void TWorkThread::Stop()
{
    if (!FStarted)
        return;
    FState.RequestStop(StoppedText);
    Cancel();
    if (FThread) {
        FThread->Terminate();
        FThread->WaitFor();
    }
}

void TWorkThread::Cancel()
{
    FState.ShowNotice(CancellingText);
    WaitForWorker();
}

void TWorkThread::ThreadExecute()
{
    FStarted = true;
    DoExecute();
}

void TWorkThread::ThreadTerminate()
{
    FStarted = false;
    if (FOnCompleted)
        FOnCompleted(*this);
}
