/*
 * Runs a page's slow work either inline, handing its outcome straight to ADone, or on an async
 * thread whose future Poll checks without blocking. For the threaded runner, ADone runs only from
 * Poll (which Wait also calls), never from the destructor.
 */
#include "flow/TaskRunner.h"

#include <chrono>
#include <utility>

#include "core/OrvaneError.h"
#include "platform/ComInit.h"

void TInlineTaskRunner::Start(std::function<void()> AWork, TTaskDone ADone)
{
    std::exception_ptr failure;
    try {
        AWork();
    } catch (...) {
        failure = std::current_exception();
    }
    ADone(failure);
}

TThreadTaskRunner::~TThreadTaskRunner()
{
    if (FRunning.valid())
        FRunning.wait();
}

void TThreadTaskRunner::Start(std::function<void()> AWork, TTaskDone ADone)
{
    if (Busy())
        throw EOrvaneError("Предыдущая операция ещё не завершена");
    FDone = std::move(ADone);
    FRunning = std::async(std::launch::async, [work = std::move(AWork)] {
        // The work talks to the fiscal driver, which needs COM on its thread.
        const platform::TComInit com(platform::caSingleThreaded, false);
        work();
    });
}

bool TThreadTaskRunner::Poll()
{
    if (!FRunning.valid() || FRunning.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    std::exception_ptr failure;
    try {
        FRunning.get();
    } catch (...) {
        failure = std::current_exception();
    }
    // FDone is moved out before the call so that ADone may Start the next work, which sets FDone
    // anew, without touching the callback now running.
    auto done = std::move(FDone);
    FDone = nullptr;
    done(failure);
    return true;
}

void TThreadTaskRunner::Wait()
{
    if (FRunning.valid()) {
        FRunning.wait();
        Poll();
    }
}
