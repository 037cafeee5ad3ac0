/*
 * Wraps the few registry calls the service host makes in TRegistryKey. Create opens or creates a
 * key with full access and gives the handle to an owning object; the move constructor takes the
 * handle from its source, so only one destructor closes it. Names, values and paths reach the
 * wide-character API converted from UTF-8. ReadInteger and DeleteTree work on a path without
 * keeping a key open. Each failure, apart from the "not found" cases they accept, becomes an
 * EFerrolinkError carrying the path and the system's message.
 */
#include "Registry_win32.h"

#include <utility>

#include "FerrolinkError.h"
#include "platform/WideText_win32.h"

namespace {

[[noreturn]] void Raise(const std::string& ADoing, const std::string& APath, LSTATUS AError)
{
    throw EFerrolinkError(ADoing + " HKEY_LOCAL_MACHINE\\" + APath + ": " +
                          platform::SystemErrorText(static_cast<unsigned long>(AError)));
}

// A REG_SZ size counts bytes including the terminating null: "ab" is (2 + 1) * 2 = 6 bytes with
// Windows' 2-byte wchar_t.
DWORD ByteSize(const std::wstring& AText)
{
    return static_cast<DWORD>((AText.size() + 1) * sizeof(wchar_t));
}

} // namespace

TRegistryKey::TRegistryKey(HKEY AKey, std::string APath) : FKey(AKey), FPath(std::move(APath))
{
}

// The source is left with a null handle, so its destructor closes nothing.
TRegistryKey::TRegistryKey(TRegistryKey&& AOther) noexcept
    : FKey(std::exchange(AOther.FKey, nullptr)), FPath(std::move(AOther.FPath))
{
}

TRegistryKey::~TRegistryKey()
{
    if (FKey)
        RegCloseKey(FKey);
}

TRegistryKey TRegistryKey::Create(HKEY ARoot, const std::string& APath)
{
    HKEY key = nullptr;
    // Creates every missing key along the path, or opens the last one if it already exists; no
    // class, default security, and the disposition is not asked for.
    const LSTATUS result = RegCreateKeyExW(ARoot, platform::Utf8ToWide(APath).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        Raise("cannot open", APath, result);
    return TRegistryKey(key, APath);
}

void TRegistryKey::WriteString(const std::string& AName, const std::string& AValue)
{
    const std::wstring value = platform::Utf8ToWide(AValue);
    const LSTATUS result = RegSetValueExW(FKey, platform::Utf8ToWide(AName).c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()), ByteSize(value));
    if (result != ERROR_SUCCESS)
        Raise("cannot write " + AName + " in", FPath, result);
}

void TRegistryKey::WriteInteger(const std::string& AName, DWORD AValue)
{
    const LSTATUS result = RegSetValueExW(FKey, platform::Utf8ToWide(AName).c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&AValue), sizeof(AValue));
    if (result != ERROR_SUCCESS)
        Raise("cannot write " + AName + " in", FPath, result);
}

std::optional<DWORD> TRegistryKey::ReadInteger(HKEY ARoot, const std::string& APath, const std::string& AName)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD accepts only a DWORD value, so a value of any other type fails and raises
    // below.
    const LSTATUS result = RegGetValueW(ARoot, platform::Utf8ToWide(APath).c_str(), platform::Utf8ToWide(AName).c_str(),
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    // This status covers both a missing key and a missing value.
    if (result == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (result != ERROR_SUCCESS)
        Raise("cannot read " + AName + " in", APath, result);
    return value;
}

void TRegistryKey::DeleteTree(HKEY ARoot, const std::string& APath)
{
    const LSTATUS result = RegDeleteTreeW(ARoot, platform::Utf8ToWide(APath).c_str());
    // A key that is already gone counts as deleted, so deleting twice is harmless.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        Raise("cannot delete", APath, result);
}
