#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "driver/KassorBackend.h"

// An automation object that offers the driver's members by name (setup/KassorMembers.h) over an
// IKassorBackend: what the binding's COM backend talks to in the Windows checks. A member's id is
// its place in the member table; names are matched without regard to case. A failure inside the
// backend comes back as DISP_E_EXCEPTION carrying its text. Any thread; calls on one object take
// turns.
// COM interfaces have no virtual destructor: an object is deleted by its own Release, never through
// an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TKassorDispatch final : public IDispatch {
public:
    explicit TKassorDispatch(std::unique_ptr<IKassorBackend> ABackend);
    ~TKassorDispatch();
    TKassorDispatch(const TKassorDispatch&) = delete;
    TKassorDispatch& operator=(const TKassorDispatch&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID AIid, void** AObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* ACount) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT AIndex, LCID ALocale, ITypeInfo** AInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID AIid, LPOLESTR* ANames, UINT ACount, LCID ALocale,
                                            DISPID* AIds) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID AId, REFIID AIid, LCID ALocale, WORD AFlags, DISPPARAMS* AParams,
                                     VARIANT* AResult, EXCEPINFO* AException, UINT* ABadArgument) override;

private:
    std::atomic<ULONG> FReferences{1};
    std::mutex FLock;
    std::unique_ptr<IKassorBackend> FBackend;
};
#pragma GCC diagnostic pop

// Objects and locks held on the server: it may be unloaded when there are none.
std::atomic<long>& ComServerUsers();
