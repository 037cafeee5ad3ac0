// Which driver counts as installed on Windows: the automation object registered under the driver's
// ProgID. An installation may name another ProgID in the registry (HKLM\SOFTWARE\Vantrel\KKT,
// string DriverProgID); the Windows checks point the binding at their test driver that way.
#include <windows.h>

#include <string>

#include "driver/KassorBackend.h"
#include "driver/KassorComBackend_win32.h"
#include "platform/WideText_win32.h"

namespace {

constexpr const wchar_t* SettingsKey = L"SOFTWARE\\Vantrel\\KKT";
constexpr const wchar_t* ProgIdValue = L"DriverProgID";
constexpr const char* DefaultProgId = "Kassor.Driver";

std::string DriverProgId()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SettingsKey, ProgIdValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return DefaultProgId;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SettingsKey, ProgIdValue, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS)
        return DefaultProgId;
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text.empty() ? std::string(DefaultProgId) : platform::WideToUtf8(text);
}

} // namespace

std::unique_ptr<IKassorBackend> CreateKassorBackend()
{
    return std::make_unique<TKassorComBackend>(DriverProgId());
}
