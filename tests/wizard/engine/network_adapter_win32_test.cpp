// The PC's network adapters over Windows' own WMI and IP helper: what the system lists, what a
// failing member or an unknown adapter gives, COM on threads of either model, and the automation
// layer's own failures.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/OrvaneError.h"
#include "engine/Automation_win32.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/NetworkAdapterPlatform.h"
#include "log/LogFile.h"
#include "platform/ComInit.h"

namespace fs = std::filesystem;

namespace {

// The process's log written to a file of the test's own while the object lives.
class TLogCapture {
public:
    TLogCapture()
        : FFile(fs::temp_directory_path() / ("orvane-adapter-test-" + std::to_string(GetCurrentProcessId()) + ".log"))
    {
        GlobalLogFile().SetFileName(FFile.string());
        GlobalLogFile().SetEnabled(true);
    }
    ~TLogCapture()
    {
        GlobalLogFile().SetEnabled(false);
        std::error_code Ignored;
        fs::remove(FFile, Ignored);
    }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    std::string Text() const
    {
        GlobalLogFile().SetEnabled(false);
        std::ifstream In(FFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }

private:
    fs::path FFile;
};

// Runs AWork on a thread of its own, COM initialised there in AModel first (or not at all).
template <typename TWork>
void OnThread(DWORD AModel, bool AInitialise, TWork AWork)
{
    std::thread Worker([&] {
        const HRESULT R = AInitialise ? CoInitializeEx(nullptr, AModel) : E_FAIL;
        AWork();
        if (SUCCEEDED(R))
            CoUninitialize();
    });
    Worker.join();
}

} // namespace

TEST(NetworkAdapterWindows, ListingNeverRaisesAndLogsWhatTheSystemCouldNotAnswer)
{
    const TLogCapture Log;
    std::vector<std::string> Adapters{"left over"};
    EnumEnabledAdapters("", Adapters);
    // A system whose WMI lacks a member the listing reads (NetEnabled under Wine) lists nothing
    // and says why in the log.
    const auto Text = Log.Text();
    if (Adapters.empty()) {
        EXPECT_NE(Text.find("[ERROR] EnumEnabledAdapters: "), std::string::npos) << Text;
    }
    EXPECT_EQ(std::count(Adapters.begin(), Adapters.end(), "left over"), 0);
}

TEST(NetworkAdapterWindows, AnAdapterNoConfigurationHasIsNotFoundAndNothingIsChanged)
{
    for (const bool Initialise : {false, true}) {
        // Without COM on the thread, and with the thread already in the single-threaded model.
        OnThread(COINIT_APARTMENTTHREADED, Initialise, [] {
            const auto Configurations = adapterplatform::EnumConfigurations();
            for (const auto& Configuration : Configurations)
                EXPECT_NE(Configuration.Description, "vantrel no such adapter");
            std::string Text;
            EXPECT_EQ(EnableStaticAddress("vantrel no such adapter", "192.168.137.1", "255.255.255.0", Text),
                      AdapterNotFound);
            EXPECT_EQ(Text, "Path, file, or object not found");
            try {
                SetAdapterStaticIP("vantrel no such adapter", "192.168.137.1", "255.255.255.0");
                ADD_FAILURE() << "no error raised";
            } catch (const EOrvaneError& E) {
                EXPECT_STREQ(E.what(), "94, Path, file, or object not found");
            }
        });
    }
}

TEST(NetworkAdapterWindows, TheProposedAddressIsNoneOfThePCsOwn)
{
    std::vector<std::string> Local;
    GetLocalAddresses(Local);
    for (const auto& Address : Local)
        EXPECT_NE(Address.rfind("127.", 0), 0u) << Address;
    const auto Proposed = DefaultAdapterAddress();
    EXPECT_EQ(Proposed.rfind("192.168.137.", 0), 0u) << Proposed;
    EXPECT_EQ(std::count(Local.begin(), Local.end(), Proposed), 0) << Proposed;
}

TEST(AutomationWindows, FailuresNameWhatFailedAndArraysHoldTheirTexts)
{
    const platform::TComInit Com(platform::caMultiThreaded);
    EXPECT_THROW(automation::TDispatch::Create("Vantrel.NoSuchObject"), EOrvaneError);
    const auto Locator = automation::TDispatch::Create("WbemScripting.SWbemLocator");
    try {
        Locator.Call("NoSuchMember");
        ADD_FAILURE() << "no error raised";
    } catch (const EOrvaneError& E) {
        EXPECT_EQ(std::string(E.what()).rfind("NoSuchMember: ", 0), 0u) << E.what();
    }

    const auto Array = automation::TVariant::StringArray({"192.168.137.1", "Шлюз"});
    ASSERT_EQ(Array.Get()->vt, VT_ARRAY | VT_VARIANT);
    LONG Lower = -1;
    LONG Upper = -1;
    SafeArrayGetLBound(Array.Get()->parray, 1, &Lower);
    SafeArrayGetUBound(Array.Get()->parray, 1, &Upper);
    EXPECT_EQ(Lower, 0);
    EXPECT_EQ(Upper, 1);
    std::vector<std::string> Texts;
    for (LONG Index = Lower; Index <= Upper; ++Index) {
        automation::TVariant Element;
        SafeArrayGetElement(Array.Get()->parray, &Index, Element.Get());
        Texts.push_back(Element.Text().value_or("null"));
    }
    EXPECT_EQ(Texts, (std::vector<std::string>{"192.168.137.1", "Шлюз"}));
}
