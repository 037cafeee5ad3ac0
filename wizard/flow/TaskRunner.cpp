#include "flow/TaskRunner.h"

#include <chrono>
#include <utility>

#include "core/OrvaneError.h"
#include "platform/ComInit.h"

void TInlineTaskRunner::Start(std::function<void()> AWork, TTaskDone ADone)
{
    std::exception_ptr Failure;
    try {
        AWork();
    } catch (...) {
        Failure = std::current_exception();
    }
    ADone(Failure);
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
    FRunning = std::async(std::launch::async, [Work = std::move(AWork)] {
        // The work talks to the fiscal driver, which needs COM on its thread.
        const platform::TComInit Com(platform::caSingleThreaded, false);
        Work();
    });
}

bool TThreadTaskRunner::Poll()
{
    if (!FRunning.valid() || FRunning.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    std::exception_ptr Failure;
    try {
        FRunning.get();
    } catch (...) {
        Failure = std::current_exception();
    }
    auto Done = std::move(FDone);
    FDone = nullptr;
    Done(Failure);
    return true;
}

void TThreadTaskRunner::Wait()
{
    if (FRunning.valid()) {
        FRunning.wait();
        Poll();
    }
}
