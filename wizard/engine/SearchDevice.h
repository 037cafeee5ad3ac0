#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/SearchDevice.Types.h"

// Search engines and their aggregator. An engine looks for registers one way (a serial port, the
// network) on workers of its own and collects what it verified in its result list; the reader
// polls. Threads: Start, Stop, Finished and destruction belong to one controlling thread; Devices
// may be read from any thread while workers append, because every access to the result list
// holds the engine's lock.

class TSearchDevice {
public:
    TSearchDevice() = default;
    // A derived engine has stopped and waited for its workers before this runs.
    virtual ~TSearchDevice() = default;
    TSearchDevice(const TSearchDevice&) = delete;
    TSearchDevice& operator=(const TSearchDevice&) = delete;

    // True when the engine has nothing more to report.
    virtual bool Finished() = 0;
    // Empties the result list, starts the workers and returns at once.
    virtual void Start() = 0;
    // Asks the engine to end its search (see each engine for whether it waits).
    virtual void Stop() = 0;
    // Asks the engine's workers to end without waiting for them, so that several engines can end
    // at once before each one's Stop waits. Nothing to do for an engine whose Stop does not wait.
    virtual void RequestStop() {}

    // A copy of the result list, taken under the lock.
    TSearchDeviceRecList Devices() const;

protected:
    void ClearDevices();
    // AddItemUnique under the lock.
    bool AddDevice(const TSearchDeviceRec& AValue);

    // Guards FDevices, and whatever else of a derived engine its workers share with its owner.
    mutable std::mutex FLock;

private:
    TSearchDeviceRecList FDevices;
};

// Owns a set of engines, starts and stops them together and says when all have finished.
class TSearchDeviceMulti {
public:
    TSearchDeviceMulti() = default;
    // Stop, then frees every engine.
    ~TSearchDeviceMulti();
    TSearchDeviceMulti(const TSearchDeviceMulti&) = delete;
    TSearchDeviceMulti& operator=(const TSearchDeviceMulti&) = delete;

    // Takes ownership.
    void AddItem(std::unique_ptr<TSearchDevice> ASearchDevice);
    void Start();
    void Stop();
    // True when every engine has finished; engines after the first unfinished one are not asked.
    bool Finished();
    // Frees every engine (each stops itself first; all are asked to end before any is waited for).
    void Clear();

    std::size_t Count() const { return FItems.size(); }
    TSearchDevice& operator[](std::size_t AIndex) const { return *FItems.at(AIndex); }

private:
    std::vector<std::unique_ptr<TSearchDevice>> FItems;
};
