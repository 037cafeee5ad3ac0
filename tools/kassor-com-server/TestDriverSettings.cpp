/*
 * Reads the test driver's settings from four environment variables on each call, without caching,
 * so a check can change them between calls. A variable that is missing, empty or too long for the
 * buffer counts as unset. A value that cannot be parsed also gives no setting.
 */
#include "TestDriverSettings.h"

#include <windows.h>

#include <array>
#include <cwchar>

#include "platform/WideText_win32.h"

namespace testdriver {

namespace {

constexpr const wchar_t* VersionVariable = L"VANTREL_TEST_DRIVER_VERSION";
constexpr const wchar_t* FailVariable = L"VANTREL_TEST_DRIVER_FAIL";
constexpr const wchar_t* OfflineVariable = L"VANTREL_TEST_DRIVER_OFFLINE";
constexpr const wchar_t* NoWifiVariable = L"VANTREL_TEST_DRIVER_NO_WIFI";
constexpr DWORD ValueLimit = 128;
constexpr int VersionPartCount = 4;

std::optional<std::wstring> Variable(const wchar_t* AName)
{
    std::array<wchar_t, ValueLimit> text{};
    // When the buffer is too small, GetEnvironmentVariableW returns the size it needs, including
    // the null, so a length of 128 or more means the value did not fit.
    const auto length = GetEnvironmentVariableW(AName, text.data(), ValueLimit);
    if (length == 0 || length >= ValueLimit)
        return std::nullopt;
    return std::wstring(text.data(), length);
}

} // namespace

std::optional<TVersion> ReportedVersion()
{
    const auto text = Variable(VersionVariable);
    if (!text)
        return std::nullopt;
    TVersion version;
    if (std::swscanf(text->c_str(), L"%d.%d.%d.%d", &version.Major, &version.Minor, &version.Release, &version.Build) !=
        VersionPartCount)
        return std::nullopt;
    return version;
}

std::optional<TCommandFailure> FailingCommand()
{
    const auto text = Variable(FailVariable);
    if (!text)
        return std::nullopt;
    // The last '=' splits name from result: "GetECRStatus=-3" fails that command with -3.
    const auto equals = text->rfind(L'=');
    if (equals == std::wstring::npos)
        return std::nullopt;
    const auto command = kktlink::CommandByName(platform::WideToUtf8(text->substr(0, equals)));
    if (!command)
        return std::nullopt;
    const auto result = std::wcstol(text->c_str() + equals + 1, nullptr, 10);
    // A result of 0, or text with no number, leaves every command working normally.
    if (result == 0)
        return std::nullopt;
    return TCommandFailure{*command, static_cast<std::int32_t>(result)};
}

bool RegisterOffline()
{
    const auto text = Variable(OfflineVariable);
    // Any value other than "0" turns the setting on, for example "1" or "yes".
    return text && *text != L"0";
}

bool NoWifiModule()
{
    const auto text = Variable(NoWifiVariable);
    return text && *text != L"0";
}

} // namespace testdriver
