// The test driver's entry points: the class factory, and its registration under the ProgID
// "Vantrel.KassorTest" (regsvr32). Each object is a driver instance of its own; all of them reach
// the process's one in-process register. The checks change the version it reports and how its
// register behaves through environment variables (TestDriverSettings.h).
#include <windows.h>
#include <olectl.h>

#include <memory>
#include <string>

#include "InProcessRegister.h"
#include "KassorDispatch.h"
#include "TestDriverSettings.h"
#include "driver/KassorEmulatorBackend.h"

namespace {

// {3D3366CB-7348-4797-99C6-A46AFB144099}
constexpr CLSID TestDriverClassId{0x3d3366cb, 0x7348, 0x4797, {0x99, 0xc6, 0xa4, 0x6a, 0xfb, 0x14, 0x40, 0x99}};
// Both forms must name the same id as TestDriverClassId. DllRegisterServer writes them, and
// DllGetClassObject compares only the binary form.
constexpr const wchar_t* TestDriverClassKey = L"CLSID\\{3D3366CB-7348-4797-99C6-A46AFB144099}";
constexpr const wchar_t* TestDriverClassText = L"{3D3366CB-7348-4797-99C6-A46AFB144099}";
constexpr const wchar_t* TestDriverProgId = L"Vantrel.KassorTest";
constexpr const wchar_t* TestDriverTitle = L"Vantrel test fiscal driver";
// Objects are called from the thread of any apartment: their calls take turns on a lock.
constexpr const wchar_t* TestDriverThreading = L"Both";

// Without a parsable VANTREL_TEST_DRIVER_VERSION the config keeps its default version fields; only
// the description is always set.
TKassorDriverConfig TestDriverConfig()
{
    TKassorDriverConfig config;
    config.Description = "Тестовый драйвер ККТ Vantrel (эмулятор в процессе)";
    if (const auto version = testdriver::ReportedVersion()) {
        config.MajorVersion = version->Major;
        config.MinorVersion = version->Minor;
        config.Release = version->Release;
        config.Build = version->Build;
    }
    return config;
}

// Every backend opens its links through TestRegister and ignores the properties and timeout it is
// given, so all driver objects share one register.
std::unique_ptr<IKassorBackend> CreateTestDriver()
{
    return std::make_unique<TKassorEmulatorBackend>(
        TestDriverConfig(), [](const TKassorProperties&, std::uint32_t) { return TestRegister().Open(); });
}

// The one factory is never deleted (see KassorDispatch.h on COM destructors).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TClassFactory final : public IClassFactory {
public:
    TClassFactory() = default;
    ~TClassFactory() = default;
    TClassFactory(const TClassFactory&) = delete;
    TClassFactory& operator=(const TClassFactory&) = delete;

    // Hands out the one static factory for IUnknown or IClassFactory; no reference is counted,
    // because AddRef and Release return fixed values.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID AIid, void** AObject) override
    {
        if (!AObject)
            return E_POINTER;
        if (AIid != IID_IUnknown && AIid != IID_IClassFactory) {
            *AObject = nullptr;
            return E_NOINTERFACE;
        }
        *AObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The factory lives as long as the module; LockServer is what keeps the module loaded.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Neither call changes anything, so Release can never delete the static factory.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Each call builds a fresh dispatch object over a new backend; aggregation is refused.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* AOuter, REFIID AIid, void** AObject) override
    {
        if (!AObject)
            return E_POINTER;
        *AObject = nullptr;
        if (AOuter)
            return CLASS_E_NOAGGREGATION;
        // Exceptions must not cross the COM boundary: an allocation failure becomes E_OUTOFMEMORY
        // and anything else becomes E_FAIL.
        try {
            // The new object starts with one reference and QueryInterface adds the caller's. The
            // Release below drops the creation reference, so a failed query deletes the object and
            // the caller gets nothing.
            auto* object = new TKassorDispatch(CreateTestDriver());
            const auto result = object->QueryInterface(AIid, AObject);
            object->Release();
            return result;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

    // Uses the same counter that live objects raise, so DllCanUnloadNow refuses to unload while
    // either a lock or an object remains.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL ALock) override
    {
        if (ALock)
            ++ComServerUsers();
        else
            --ComServerUsers();
        return S_OK;
    }
};
#pragma GCC diagnostic pop

// A namespace-scope object that lives as long as the module; ModulePath also uses its address to
// find the module.
TClassFactory Factory;

class TRegistryKey {
public:
    TRegistryKey(HKEY AParent, const std::wstring& APath)
    {
        // Creates the key, or opens it if it exists, with write access only. A failure is kept in
        // FResult, and every later Set then returns false.
        FResult = RegCreateKeyExW(AParent, APath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &FKey, nullptr);
    }
    ~TRegistryKey()
    {
        if (FResult == ERROR_SUCCESS)
            RegCloseKey(FKey);
    }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    // An empty AName sets the key's default value.
    bool Set(const wchar_t* AName, const std::wstring& AText)
    {
        if (FResult != ERROR_SUCCESS)
            return false;
        // REG_SZ sizes are in bytes and include the closing null: the 18-character ProgID takes
        // (18 + 1) * 2 = 38 bytes.
        const auto bytes = static_cast<DWORD>((AText.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(FKey, AName, 0, REG_SZ, reinterpret_cast<const BYTE*>(AText.c_str()), bytes) ==
               ERROR_SUCCESS;
    }

private:
    HKEY FKey{};
    LSTATUS FResult;
};

// Gives the full path of the DLL that holds Factory, not of the host executable; it returns an
// empty string if the path cannot be found.
std::wstring ModulePath()
{
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT leaves the module's load count as it is, so no FreeLibrary is needed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&Factory), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const auto length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut short, so the buffer doubles
        // from MAX_PATH (260, 520, 1040, ...) until the whole path fits.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A key that is already absent counts as deleted, so unregistering twice, or cleaning up after a
// partial registration, succeeds.
bool DeleteTree(const wchar_t* APath)
{
    const auto result = RegDeleteTreeW(HKEY_CLASSES_ROOT, APath);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

} // namespace

// Only the test driver's class id is served, and every caller gets the same static factory.
STDAPI DllGetClassObject(REFCLSID AClassId, REFIID AIid, LPVOID* AObject)
{
    if (!AObject)
        return E_POINTER;
    *AObject = nullptr;
    if (AClassId != TestDriverClassId)
        return CLASS_E_CLASSNOTAVAILABLE;
    return Factory.QueryInterface(AIid, AObject);
}

STDAPI DllCanUnloadNow()
{
    // Zero means no live objects and no server locks.
    return ComServerUsers() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    const auto path = ModulePath();
    const std::wstring classKey = TestDriverClassKey;
    // Writes the class key with its title, InprocServer32 with the DLL path and threading model,
    // the class's ProgID subkey, and the ProgID key that points back to the class text. The &&
    // chain stops at the first failed write.
    const bool registered =
        !path.empty() && TRegistryKey(HKEY_CLASSES_ROOT, classKey).Set(nullptr, TestDriverTitle) &&
        [&] {
            TRegistryKey server(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32");
            return server.Set(nullptr, path) && server.Set(L"ThreadingModel", TestDriverThreading);
        }() &&
        TRegistryKey(HKEY_CLASSES_ROOT, classKey + L"\\ProgID").Set(nullptr, TestDriverProgId) &&
        TRegistryKey(HKEY_CLASSES_ROOT, TestDriverProgId).Set(nullptr, TestDriverTitle) &&
        TRegistryKey(HKEY_CLASSES_ROOT, std::wstring(TestDriverProgId) + L"\\CLSID").Set(nullptr, TestDriverClassText);
    if (registered)
        return S_OK;
    // Half a registration would leave a ProgID that cannot be created.
    DeleteTree(TestDriverClassKey);
    DeleteTree(TestDriverProgId);
    // The same failure code is returned whichever write failed.
    return SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer()
{
    // Both trees are deleted even if the first delete fails; a tree that is already absent counts
    // as success.
    const bool classGone = DeleteTree(TestDriverClassKey);
    const bool progIdGone = DeleteTree(TestDriverProgId);
    return classGone && progIdGone ? S_OK : SELFREG_E_CLASS;
}
