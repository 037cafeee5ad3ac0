// The proxy check's service routines over Windows' own service control manager: services the
// test registers itself, and names the manager cannot open. Waits run on a manual clock.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/ServiceManager.h"
#include "engine/ServiceManager_win32.h"
#include "platform/Clock.h"

namespace {

// The deleter lets a unique_ptr own a service-control handle. unique_ptr skips its deleter while
// it is empty, so a failed open or create is never passed to CloseServiceHandle.
struct TCloseServiceHandle {
    void operator()(SC_HANDLE AHandle) const { CloseServiceHandle(AHandle); }
};
using TServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TCloseServiceHandle>;

// A service registered with the manager for the life of the object, started on demand, whose
// program does not exist: the manager knows it but cannot start it.
class TTestService {
public:
    // Opening the manager with full access and creating a service normally need administrative
    // rights. Either failure throws, which fails the test before it checks anything. If the create
    // throws, the manager handle is still closed, because FManager is already a fully built
    // member.
    explicit TTestService(const std::wstring& AName)
    {
        FManager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!FManager)
            throw std::runtime_error("cannot open the service control manager");
        FService.reset(CreateServiceW(FManager.get(), AName.c_str(), AName.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                      ProgramPath, nullptr, nullptr, nullptr, nullptr, nullptr));
        if (!FService)
            throw std::runtime_error("cannot create the test service");
    }
    // DeleteService only marks the service for deletion. The manager removes it once its handles
    // are closed, and FService and then FManager are closed right after this body, when the
    // members are destroyed.
    ~TTestService() { DeleteService(FService.get()); }
    TTestService(const TTestService&) = delete;
    TTestService& operator=(const TTestService&) = delete;

    // Sizes the buffer with a first call that passes no buffer and gets the needed byte count in
    // Needed, then reads into that buffer. The string fields of the returned struct, such as
    // lpBinaryPathName, point into FConfig. They stay valid only until the next Config call or the
    // end of the object, so the buffer is a mutable member and not a local.
    QUERY_SERVICE_CONFIGW Config() const
    {
        DWORD Needed = 0;
        QueryServiceConfigW(FService.get(), nullptr, 0, &Needed);
        FConfig.assign(Needed, 0);
        auto* Config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(FConfig.data());
        if (!QueryServiceConfigW(FService.get(), Config, Needed, &Needed))
            throw std::runtime_error("cannot read the service's configuration");
        return *Config;
    }

    // The program does not exist, so any start request for the service is refused.
    static constexpr const wchar_t* ProgramPath = L"C:\\vantrel-no-such-folder\\no-such-service.exe";

private:
    TServiceHandle FManager;
    TServiceHandle FService;
    mutable std::vector<unsigned char> FConfig;
};

class ServiceManagerWindows : public ::testing::Test {
protected:
    // The waits in the service routines run on this manual clock instead of real time. The global
    // clock is cleared when the fixture ends, so no later test reaches a destroyed clock.
    ServiceManagerWindows() { platform::SetClock(&FClock); }
    ~ServiceManagerWindows() override { platform::SetClock(nullptr); }

    platform::TManualClock FClock;
};

} // namespace

TEST_F(ServiceManagerWindows, ANameTheManagerCannotOpenIsNotInstalledStoppedAndNotStarted)
{
    // Besides a name that is simply not registered, the cases cover an empty name, a name with
    // path separators and a 300-character name. Each must give the same four answers.
    for (const std::string& Name :
         std::vector<std::string>{"vantrel-no-such-service", "", "no\\such/service", std::string(300, 'x')}) {
        EXPECT_FALSE(IsServiceInstalled(Name)) << Name;
        EXPECT_EQ(GetServiceState(Name), ServiceStopped) << Name;
        EXPECT_FALSE(IsServiceRunning(Name)) << Name;
        EXPECT_FALSE(StartServiceWait(Name)) << Name;
    }
}

TEST_F(ServiceManagerWindows, AnInstalledServiceThatCannotStartIsReportedStoppedAndKeepsItsStartType)
{
    const TTestService Service(L"vantrel-engine-test-1");
    EXPECT_TRUE(IsServiceInstalled("vantrel-engine-test-1"));
    EXPECT_EQ(GetServiceState("vantrel-engine-test-1"), ServiceStopped);
    // A refused start request leaves the service as it was.
    EXPECT_FALSE(StartServiceWait("vantrel-engine-test-1"));
    EXPECT_EQ(Service.Config().dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    // With the clock still at zero, the refused start returned without waiting on the clock for
    // the service to come up.
    EXPECT_EQ(FClock.NowMs(), 0u);
}

TEST_F(ServiceManagerWindows, AutoStartChangesTheStartTypeAndNothingElse)
{
    const TTestService Service(L"vantrel-engine-test-2");
    TScmServiceControl Control;
    ASSERT_TRUE(Control.SetAutoStart("vantrel-engine-test-2"));
    const auto Config = Service.Config();
    EXPECT_EQ(Config.dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(Config.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(Config.dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
    EXPECT_EQ(std::wstring(Config.lpBinaryPathName), TTestService::ProgramPath);
    EXPECT_FALSE(Control.SetAutoStart("vantrel-no-such-service"));
}
