#include "platform/ComInit.h"

#include <objbase.h>

#include <stdexcept>

namespace platform {

TComInit::TComInit(TComApartment AApartment, bool ARaiseOnFailure)
{
    const DWORD Model = AApartment == caSingleThreaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    const HRESULT Result = CoInitializeEx(nullptr, Model);
    // S_FALSE: already initialised on this thread; it still has to be balanced.
    FInitialised = SUCCEEDED(Result);
    if (!FInitialised && ARaiseOnFailure)
        throw std::runtime_error("CoInitializeEx failed");
}

TComInit::~TComInit()
{
    if (FInitialised)
        CoUninitialize();
}

} // namespace platform
