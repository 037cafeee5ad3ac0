#pragma once

// A key of the Windows registry, closed with its owner, and the few reads and writes the service
// host makes at installation. Failures raise EFerrolinkError with the system's message. Not
// shared between threads.

#include <windows.h>

#include <optional>
#include <string>

class TRegistryKey {
public:
    // Opens APath (backslash-separated, without a leading one) under ARoot for writing, creating
    // the missing keys.
    static TRegistryKey Create(HKEY ARoot, const std::string& APath);

    ~TRegistryKey();
    TRegistryKey(TRegistryKey&& AOther) noexcept;
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;
    TRegistryKey& operator=(TRegistryKey&&) = delete;

    // A REG_SZ value.
    void WriteString(const std::string& AName, const std::string& AValue);
    // A REG_DWORD value.
    void WriteInteger(const std::string& AName, DWORD AValue);

    // The REG_DWORD value AName of the key APath under ARoot; none when the key or the value is
    // not there.
    static std::optional<DWORD> ReadInteger(HKEY ARoot, const std::string& APath, const std::string& AName);

    // Deletes APath under ARoot with its subkeys and values; a key that is not there is no error.
    static void DeleteTree(HKEY ARoot, const std::string& APath);

private:
    TRegistryKey(HKEY AKey, std::string APath);

    HKEY FKey;
    std::string FPath;
};
