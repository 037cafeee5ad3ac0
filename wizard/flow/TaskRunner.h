#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>

// How a page's slow work (reading the register, waiting for a service) runs without freezing a
// window or pumping its messages: the work runs on a worker thread and touches only what it was
// given; its end is handed back on the thread that drives the flow, when that thread asks (Poll).
// A front end with windows polls from a timer; orvane-cli and the flow's tests run the work inline.

// The end of a piece of slow work: nullptr when it ran through, else what it raised.
using TTaskDone = std::function<void(std::exception_ptr AFailure)>;

class ITaskRunner {
public:
    virtual ~ITaskRunner() = default;
    // Starts AWork; ADone follows on the flow's thread. One piece of work at a time.
    virtual void Start(std::function<void()> AWork, TTaskDone ADone) = 0;
    virtual bool Busy() const = 0;
    // Calls the finished work's ADone, if it has finished; true when it did.
    virtual bool Poll() = 0;
};

// Runs the work at once on the calling thread, its end right after.
class TInlineTaskRunner final : public ITaskRunner {
public:
    void Start(std::function<void()> AWork, TTaskDone ADone) override;
    bool Busy() const override { return false; }
    bool Poll() override { return false; }
};

// Runs the work on a thread of its own; Poll hands back its end. Waits for a running piece of work
// when it goes.
class TThreadTaskRunner final : public ITaskRunner {
public:
    TThreadTaskRunner() = default;
    ~TThreadTaskRunner() override;
    TThreadTaskRunner(const TThreadTaskRunner&) = delete;
    TThreadTaskRunner& operator=(const TThreadTaskRunner&) = delete;

    void Start(std::function<void()> AWork, TTaskDone ADone) override;
    bool Busy() const override { return FRunning.valid(); }
    bool Poll() override;
    // Blocks until the running work has ended, then hands back its end.
    void Wait();

private:
    std::future<void> FRunning;
    TTaskDone FDone;
};
