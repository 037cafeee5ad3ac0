/*
 * Keeps each engine's result list under its lock and drives a set of engines as one. Stop and
 * Clear ask every engine to end before any is waited for or freed, so the waits overlap.
 */
#include "engine/SearchDevice.h"

TSearchDeviceRecList TSearchDevice::Devices() const
{
    std::lock_guard guard(FLock);
    // A copy, so the reader holds no lock while it uses the list.
    return FDevices;
}

void TSearchDevice::ClearDevices()
{
    std::lock_guard guard(FLock);
    FDevices.Clear();
}

bool TSearchDevice::AddDevice(const TSearchDeviceRec& AValue)
{
    std::lock_guard guard(FLock);
    return FDevices.AddItemUnique(AValue);
}

TSearchDeviceMulti::~TSearchDeviceMulti()
{
    Stop();
    Clear();
}

void TSearchDeviceMulti::AddItem(std::unique_ptr<TSearchDevice> ASearchDevice)
{
    if (ASearchDevice)
        FItems.push_back(std::move(ASearchDevice));
}

void TSearchDeviceMulti::Start()
{
    for (const auto& item : FItems)
        item->Start();
}

void TSearchDeviceMulti::Stop()
{
    // Workers of all engines end together: the wait is one exchange, not one per port.
    for (const auto& item : FItems)
        item->RequestStop();
    for (const auto& item : FItems)
        item->Stop();
}

bool TSearchDeviceMulti::Finished()
{
    bool finished = true;
    // An empty set counts as finished.
    for (auto item = FItems.begin(); finished && item != FItems.end(); ++item)
        finished = (*item)->Finished();
    return finished;
}

void TSearchDeviceMulti::Clear()
{
    for (const auto& item : FItems)
        item->RequestStop();
    FItems.clear();
}
