// The systemd unit that INSTALL writes: what systemd's own checker says of it, and, as root in a
// private mount namespace, the program started inside the confinement the unit describes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "service_fixture.h"

using namespace service_test;
using ::testing::HasSubstr;

namespace {

constexpr const char* SystemdAnalyze = "/usr/bin/systemd-analyze";
// systemd-analyze's exposure scale times ten: 3.0 and above is no longer "OK".
constexpr const char* ExposureThreshold = "--threshold=30";

// INSTALL into a unit folder of its own; AProgramAs: run the program by that path (a bind mount
// of the copy's folder in a private mount namespace), so that the unit names it.
fs::path Install(const TFerrolinkCopy& ACopy, const fs::path& AUnits, const std::string& AProgramAs = "")
{
    fs::create_directories(AUnits);
    std::vector<std::string> argv{ACopy.Program().string(), "INSTALL", "SILENT"};
    if (!AProgramAs.empty()) {
        const std::string script = "set -e\n"
                                   "mount --make-rprivate /\n"
                                   "mount --bind \"$COPY\" \"$(dirname \"$1\")\"\n"
                                   "exec \"$@\"\n";
        argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", AProgramAs, "INSTALL", "SILENT"};
    }
    const TProcessResult result =
        RunProcess(argv, {{}, {{"FERROLINK_UNIT_DIR", AUnits.string()}, {"COPY", ACopy.Folder().string()}}});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    return AUnits / "ferrolink.service";
}

// The "key=value" lines of the unit's [Service] section.
std::map<std::string, std::string> ServiceSection(const std::string& AUnit)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(AUnit);
    bool inService = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("["))
            inService = line == "[Service]";
        else if (const auto equals = line.find('='); inService && equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// A shell script that builds, in a fresh mount namespace, the file system the unit gives the
// service (ProtectSystem, ReadWritePaths, ProtectHome, PrivateTmp) and starts ExecStart with its
// privileges (NoNewPrivileges, CapabilityBoundingSet) and open-file limit. The system-call and
// address-family filters are systemd's own and are left out; systemd-analyze checks their syntax.
std::string ConfinementScript(std::map<std::string, std::string> AService, const fs::path& ACopyFolder)
{
    const std::string program = AService["ExecStart"];
    const std::string folder = fs::path(program).parent_path().string();
    EXPECT_EQ(AService["ReadWritePaths"], folder);
    EXPECT_EQ(AService["ProtectSystem"], "strict");
    std::string bounding = "-all";
    std::istringstream caps(AService["CapabilityBoundingSet"]);
    for (std::string cap; caps >> cap;) {
        std::string name = cap.substr(std::string("CAP_").size());
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bounding += ",+" + name;
    }
    std::string script = "set -e\n"
                         "mount --make-rprivate /\n"
                         "mount --bind '" +
                         ACopyFolder.string() + "' '" + folder + "'\n";
    if (AService["PrivateTmp"] == "yes")
        script += "for d in /tmp /var/tmp; do mount -t tmpfs -o mode=1777 tmpfs $d; done\n";
    if (AService["ProtectHome"] == "yes")
        script += "for d in /home /root /run/user; do [ -d $d ] && mount -t tmpfs -o mode=000 tmpfs $d; done\n";
    script +=
        "for m in $(awk '{print $5}' /proc/self/mountinfo); do\n"
        "  case $m in /proc|/proc/*|/sys|/sys/*|/dev|/dev/*) ;; *) mount -o remount,bind,ro $m 2>/dev/null || true;; esac\n"
        "done\n"
        "mount -o remount,bind,rw '" +
        folder +
        "'\n"
        "if touch /usr/.confinement-probe 2>/dev/null; then echo 'the system stayed writable' >&2; exit 9; fi\n";
    if (AService["PrivateTmp"] == "yes")
        script += "for d in /tmp /var/tmp; do mount -o remount,bind,rw $d; done\n";
    // A test run without CAP_SYS_RESOURCE cannot raise its hard limit: as far as it may go then.
    rlimit current{};
    ::getrlimit(RLIMIT_NOFILE, &current);
    const std::string limit = std::to_string(std::min<rlim_t>(std::stoul(AService["LimitNOFILE"]), current.rlim_max));
    script += "exec prlimit --nofile=" + limit + ":" + limit + " -- setpriv" +
              std::string(AService["NoNewPrivileges"] == "yes" ? " --no-new-privs" : "") +
              " --bounding-set=" + bounding + " '" + program + "'\n";
    return script;
}

TEST(ServiceUnit, SystemdFindsTheUnitValidAndItsExposureLow)
{
    if (!fs::exists(SystemdAnalyze))
        GTEST_SKIP() << "needs systemd-analyze";
    TFerrolinkCopy copy;
    copy.WriteSettings({});
    const fs::path unit = Install(copy, copy.Root() / "units");
    const TProcessResult verify = RunProcess({SystemdAnalyze, "verify", unit.string()});
    EXPECT_EQ(verify.ExitCode, 0) << verify.Errors;
    EXPECT_EQ(verify.Errors, "");
    const TProcessResult security =
        RunProcess({SystemdAnalyze, "security", "--offline=yes", ExposureThreshold, unit.string()});
    EXPECT_EQ(security.ExitCode, 0) << security.Output << security.Errors;
}

TEST(ServiceUnit, TheServiceStartsAndRelaysInsideItsConfinement)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    TFerrolinkCopy copy;
    const std::uint16_t port = FreeTcpPort();
    TSettings settings;
    settings.ServerPort = std::to_string(port);
    copy.WriteSettings(settings);
    // A folder that is neither temporary nor a home, as /opt/ferrolink would be.
    const fs::path unit = Install(copy, copy.Root() / "units", "/mnt/ferrolink");
    const auto service = ServiceSection(ReadTextFile(unit));
    ASSERT_EQ(service.at("ExecStart"), "/mnt/ferrolink");
    EXPECT_EQ(service.at("ExecReload"), "/bin/kill -HUP $MAINPID");

    TChildProcess running({"/usr/bin/unshare", "-m", "/bin/sh", "-c", ConfinementScript(service, copy.Folder())}, {});
    ASSERT_TRUE(WaitForLogText(copy.DefaultLogFile(), StartedLine + std::to_string(port))) << running.Errors();

    const TSocket target = Listen();
    const TSocket client = OpenSocksConnection(port, LocalPort(target));
    const TSocket accepted = Accept(target);
    SendAll(client, "request");
    EXPECT_EQ(ReceiveExactly(accepted, 7), "request");
    SendAll(accepted, "answer");
    EXPECT_EQ(ReceiveExactly(client, 6), "answer");

    running.Signal(SIGTERM);
    EXPECT_EQ(running.Wait(), 0) << running.Errors();
    EXPECT_THAT(ReadTextFile(copy.DefaultLogFile()), HasSubstr("  Остановка службы"));
}

} // namespace
