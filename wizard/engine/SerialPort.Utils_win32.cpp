/*
 * Lists the system's serial ports through SetupAPI functions looked up at run time in a loaded
 * library. For the "Ports" device class it enumerates the present devices and keeps each one whose
 * friendly name and hardware ID can both be read, in the system's order. SystemSerialDevices loads
 * the system library once and keeps it loaded; ListSetupApiSerialDevices loads the named library
 * for one listing and frees it afterwards.
 */
#include "engine/SerialPort.Utils_win32.h"

#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/WideText_win32.h"

namespace {

constexpr const wchar_t* SystemLibrary = L"SetupApi.dll";
constexpr const wchar_t* PortsClassName = L"Ports";

using TClassGuidsFromName = BOOL(WINAPI*)(PCWSTR, LPGUID, DWORD, PDWORD);
using TGetClassDevs = HDEVINFO(WINAPI*)(const GUID*, PCWSTR, HWND, DWORD);
using TEnumDeviceInfo = BOOL(WINAPI*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
using TGetDeviceRegistryProperty = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
using TDestroyDeviceInfoList = BOOL(WINAPI*)(HDEVINFO);

// The five functions the listing needs; absent when the library or one of them is missing.
struct TSetupApi {
    // The handle FreeLibrary takes back; the function pointers stay valid only while it is loaded.
    HMODULE Library = nullptr;
    TClassGuidsFromName ClassGuidsFromName = nullptr;
    TGetClassDevs GetClassDevs = nullptr;
    TEnumDeviceInfo EnumDeviceInfo = nullptr;
    TGetDeviceRegistryProperty GetDeviceRegistryProperty = nullptr;
    TDestroyDeviceInfoList DestroyDeviceInfoList = nullptr;
};

template <typename TFunction>
bool Bind(HMODULE ALibrary, const char* AName, TFunction& AFunction)
{
    // void (*)() converts to and from every function type without a cast-function-type warning.
    const auto Address = reinterpret_cast<void (*)()>(GetProcAddress(ALibrary, AName));
    AFunction = reinterpret_cast<TFunction>(Address);
    return AFunction != nullptr;
}

std::optional<TSetupApi> LoadSetupApi(const wchar_t* ALibrary)
{
    const HMODULE Library = LoadLibraryW(ALibrary);
    if (!Library)
        return std::nullopt;
    TSetupApi Api;
    Api.Library = Library;
    // Binding stops at the first missing function, and the library is then freed, so a partly
    // filled table is never returned.
    if (Bind(Library, "SetupDiClassGuidsFromNameW", Api.ClassGuidsFromName) &&
        Bind(Library, "SetupDiGetClassDevsW", Api.GetClassDevs) &&
        Bind(Library, "SetupDiEnumDeviceInfo", Api.EnumDeviceInfo) &&
        Bind(Library, "SetupDiGetDeviceRegistryPropertyW", Api.GetDeviceRegistryProperty) &&
        Bind(Library, "SetupDiDestroyDeviceInfoList", Api.DestroyDeviceInfoList))
        return Api;
    FreeLibrary(Library);
    return std::nullopt;
}

// The system's library stays loaded for the rest of the process, its functions kept for the next
// list.
const std::optional<TSetupApi>& SystemSetupApi()
{
    // A function-local static: loaded on the first call, initialised once even when first calls
    // run together, and never freed; a failed load is kept too, so later calls do not retry.
    static const std::optional<TSetupApi> Api = LoadSetupApi(SystemLibrary);
    return Api;
}

class TDeviceList {
public:
    // Destroys the list with the same table's function; INVALID_HANDLE_VALUE, which GetClassDevs
    // returns on failure, is left alone. The table must outlive the list.
    TDeviceList(const TSetupApi& AApi, HDEVINFO AList) : FApi(AApi), FList(AList) {}
    ~TDeviceList()
    {
        if (FList != INVALID_HANDLE_VALUE)
            FApi.DestroyDeviceInfoList(FList);
    }
    TDeviceList(const TDeviceList&) = delete;
    TDeviceList& operator=(const TDeviceList&) = delete;

    HDEVINFO Get() const { return FList; }

private:
    const TSetupApi& FApi;
    HDEVINFO FList;
};

// A text property of the device (the first string of a list of them); nothing when it cannot be
// read: first the size, then the text.
std::optional<std::string> ReadTextProperty(const TSetupApi& AApi, HDEVINFO AList, SP_DEVINFO_DATA& ADevice,
                                            DWORD AProperty)
{
    DWORD Size = 0;
    // A first call without a buffer only reports the size in bytes; its result is not checked, and
    // the second call decides whether the property is read.
    AApi.GetDeviceRegistryProperty(AList, &ADevice, AProperty, nullptr, nullptr, 0, &Size);
    std::vector<BYTE> Buffer(Size);
    if (!AApi.GetDeviceRegistryProperty(AList, &ADevice, AProperty, nullptr, Buffer.data(), Size, nullptr))
        return std::nullopt;
    // An odd trailing byte is dropped by the division: a 10-byte buffer gives five wide
    // characters.
    std::wstring Text(Buffer.size() / sizeof(wchar_t), L'\0');
    // The wstring keeps its own terminating zero after these characters, so the wcslen below stays
    // inside it even when the property has none.
    std::memcpy(Text.data(), Buffer.data(), Text.size() * sizeof(wchar_t));
    // A stored text need not end in a zero, and a list holds several: the first one counts.
    Text.resize(std::wcslen(Text.c_str()));
    return platform::WideToUtf8(Text);
}

std::vector<TSerialDeviceEntry> ListDevices(const TSetupApi& AApi)
{
    std::vector<TSerialDeviceEntry> Devices;
    GUID PortsClass{};
    DWORD ClassCount = 0;
    // Only the first GUID of the class name is asked for; a name with no class gives ClassCount 0
    // and an empty list.
    if (!AApi.ClassGuidsFromName(PortsClassName, &PortsClass, 1, &ClassCount) || ClassCount == 0)
        return Devices;
    // DIGCF_PRESENT limits the list to devices attached now.
    const TDeviceList List(AApi, AApi.GetClassDevs(&PortsClass, nullptr, nullptr, DIGCF_PRESENT));
    if (List.Get() == INVALID_HANDLE_VALUE)
        return Devices;
    // Enumeration ends at the first failure, which includes running past the last device.
    for (DWORD Index = 0;; ++Index) {
        SP_DEVINFO_DATA Device{};
        Device.cbSize = sizeof Device;
        if (!AApi.EnumDeviceInfo(List.Get(), Index, &Device))
            break;
        auto FriendlyName = ReadTextProperty(AApi, List.Get(), Device, SPDRP_FRIENDLYNAME);
        // A device missing either text is skipped; the listing goes on with the next index.
        if (!FriendlyName)
            continue;
        auto HardwareId = ReadTextProperty(AApi, List.Get(), Device, SPDRP_HARDWAREID);
        if (!HardwareId)
            continue;
        Devices.push_back({std::move(*FriendlyName), std::move(*HardwareId)});
    }
    return Devices;
}

} // namespace

std::vector<TSerialDeviceEntry> ListSetupApiSerialDevices(const wchar_t* ALibrary)
{
    const auto Api = LoadSetupApi(ALibrary);
    if (!Api)
        return {};
    auto Devices = ListDevices(*Api);
    // The entries hold their own converted strings, so the library can be freed before they are
    // returned.
    FreeLibrary(Api->Library);
    return Devices;
}

std::vector<TSerialDeviceEntry> SystemSerialDevices()
{
    const auto& Api = SystemSetupApi();
    return Api ? ListDevices(*Api) : std::vector<TSerialDeviceEntry>{};
}
