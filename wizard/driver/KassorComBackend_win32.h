#pragma once

#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <map>
#include <string>
#include <string_view>

#include "driver/KassorBackend.h"

// The fiscal driver on Windows: the maker's automation object, created by its ProgID and reached
// through IDispatch by member name (ids asked once per name). The thread that creates the backend,
// every thread that calls it and the thread that destroys it hold COM (platform::TComInit) for
// as long as the backend lives.
class TKassorComBackend final : public IKassorBackend {
public:
    // Raises EOrvaneError: the "driver not installed" notice when AProgId is not registered,
    // the system's reason when the object cannot be created.
    explicit TKassorComBackend(std::string AProgId);

    TKassorValue GetProperty(std::string_view AName) override;
    void SetProperty(std::string_view AName, const TKassorValue& AValue) override;
    std::int32_t Invoke(std::string_view AMethod) override;

private:
    DISPID IdOf(std::string_view AName, const char* AWhat);
    // Raises EOrvaneError with the driver's own text when the call raised in the driver.
    void Call(std::string_view AName, DISPID AId, WORD AFlags, DISPPARAMS& AParams, VARIANT* AResult);

    std::string FProgId;
    Microsoft::WRL::ComPtr<IDispatch> FDispatch;
    std::map<std::string, DISPID, std::less<>> FIds;
};
