#include "InstallRecord.h"

#include <windows.h>

#include "Registry_win32.h"

// A mark is a DWORD value 1 in HKLM\SYSTEM\CurrentControlSet\Services\<service>, beside the values
// of the service manager's own; deleting the service deletes the key with it.

namespace {

const std::string ServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

class TRegistryInstallRecord final : public IInstallRecord {
public:
    explicit TRegistryInstallRecord(const std::string& AServiceName) : FKey(ServicesKey + AServiceName) {}

    bool Has(const std::string& AName) override
    {
        const std::optional<DWORD> value = TRegistryKey::ReadInteger(HKEY_LOCAL_MACHINE, FKey, AName);
        return value && *value != 0;
    }

    void Set(const std::string& AName) override
    {
        TRegistryKey::Create(HKEY_LOCAL_MACHINE, FKey).WriteInteger(AName, 1);
    }

private:
    const std::string FKey;
};

} // namespace

std::unique_ptr<IInstallRecord> CreateInstallRecord(const std::string& AServiceName)
{
    return std::make_unique<TRegistryInstallRecord>(AServiceName);
}
