/*
 * Runs one body on its own std::thread and keeps any exception from it as text, then sets Finished
 * and calls the terminate handler. The destructor asks the body to terminate and joins the thread,
 * so the body may use the object until it returns.
 */
#include "engine/NotifyThread.h"

#include <exception>

TNotifyThread::TNotifyThread(TOnExecute AOnExecute) : FOnExecute(std::move(AOnExecute))
{
}

TNotifyThread::~TNotifyThread()
{
    Terminate();
    WaitFor();
}

void TNotifyThread::Start()
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
}

void TNotifyThread::Run()
{
    // An exception must not end the process from a worker: it ends the body and is kept.
    try {
        if (FOnExecute)
            FOnExecute(*this);
    } catch (const std::exception& e) {
        std::lock_guard guard(FLock);
        FFatalMessage = e.what();
    } catch (...) {
        std::lock_guard guard(FLock);
        FFatalMessage = "unknown exception";
    }
    // Finished is set before the handler runs, so the handler already sees it as true.
    FFinished = true;
    if (FOnTerminate)
        FOnTerminate();
}

void TNotifyThread::WaitFor()
{
    if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id())
        return;
    std::lock_guard guard(FJoinLock);
    if (FThread.joinable())
        FThread.join();
}

std::string TNotifyThread::FatalMessage() const
{
    std::lock_guard guard(FLock);
    return FFatalMessage;
}
