// INSTALL and UNINSTALL of the ferrolink program: the systemd unit, its link, the messages, rights.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "SystemdUnitFolder.h"
#include "service_fixture.h"

using namespace service_test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char* Installed = "Service installed successfully\n";
constexpr const char* Uninstalled = "Service uninstalled successfully\n";

// The unit for the program at AProgram, whose ExecStart word is AExecStart (the text itself is
// checked in service_host_test).
std::string ExpectedUnit(const fs::path& AProgram, const std::string& AExecStart)
{
    std::string unit = SystemdUnitText("Vantrel KKT proxy service", AProgram.string());
    EXPECT_NE(unit.find("\nExecStart=" + AExecStart + "\n"), std::string::npos) << unit;
    return unit;
}

// A ferrolink copy and a unit folder of its own that FERROLINK_UNIT_DIR points to.
struct TInstallSandbox {
    // AFolderName names the folder under the copy's root that holds the program, since the
    // expected ExecStart path below is built as Root()/folder/ferrolink. The settings are written
    // and the units folder is created empty before any run, so tests can use is_empty to check
    // that a refused command wrote nothing.
    explicit TInstallSandbox(const std::string& AFolderName = "bin", const TSettings& ASettings = {})
        : Copy(AFolderName)
    {
        Copy.WriteSettings(ASettings);
        fs::create_directories(Units());
    }

    fs::path Units() const { return Copy.Root() / "units"; }
    fs::path Unit() const { return Units() / "ferrolink.service"; }
    fs::path Link() const { return Units() / "multi-user.target.wants" / "ferrolink.service"; }
    // The environment points FERROLINK_UNIT_DIR at the sandbox, so the program writes its unit and
    // wants link here and not into the system folder. The first member stays default here;
    // LogFileGoesWhereItsSettingSays puts a working folder in that slot.
    TProcessOptions Options() const { return {{}, {{"FERROLINK_UNIT_DIR", Units().string()}}}; }
    TProcessResult Run(const std::vector<std::string>& AArgs) const { return Copy.Run(AArgs, Options()); }

    // The same program run as the unprivileged user nobody.
    TProcessResult RunAsNobody(const std::vector<std::string>& AArgs) const
    {
        // setpriv switches to nobody/nogroup and drops supplementary groups, then execs the
        // program with the same options. Only root may switch users this way, which is why the
        // rights test skips without root.
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      Copy.Program().string()};
        argv.insert(argv.end(), AArgs.begin(), AArgs.end());
        return RunProcess(argv, Options());
    }

    // Owns the copied program and its folder tree; Units(), Unit() and Link() all derive from its
    // Root().
    TFerrolinkCopy Copy;
};

} // namespace

TEST(ServiceInstall, UnitStartsTheProgramByItsFullPathQuotedForSystemd)
{
    // Folder is the folder that holds the program. QuotedFolder is how that folder must appear
    // inside ExecStart. Quoted says whether the whole path is wrapped in double quotes. "100%"
    // becomes "100%%" and, having spaces, is quoted. "$HOME" becomes "$$HOME" but stays unquoted.
    // A double quote or backslash is backslash-escaped inside quotes. A lone single quote still
    // forces quotes.
    const struct {
        std::string Folder;
        std::string QuotedFolder;
        bool Quoted;
    } cases[] = {
        {"bin", "bin", false},
        {"Vantrel proxy 100%", "Vantrel proxy 100%%", true},
        {"cost$HOME", "cost$$HOME", false},
        {R"(say "hi" \ bye)", R"(say \"hi\" \\ bye)", true},
        {"it's", "it's", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        TInstallSandbox sandbox(c.Folder);
        const TProcessResult result = sandbox.Run({"INSTALL"});
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        // The expected path is spelled from QuotedFolder, not from Program(), so the escapes
        // appear in it; for the "it's" case the ExecStart value must be "<root>/it's/ferrolink"
        // including the surrounding double quotes.
        const std::string path = (sandbox.Copy.Root() / c.QuotedFolder / "ferrolink").string();
        EXPECT_EQ(ReadTextFile(sandbox.Unit()),
                  ExpectedUnit(sandbox.Copy.Program(), c.Quoted ? "\"" + path + "\"" : path));
        // The unit must be mode 0644: readable by everyone, writable only by its owner.
        EXPECT_EQ(fs::status(sandbox.Unit()).permissions(), fs::perms(0644));
    }
}

TEST(ServiceInstall, SwitchesInAnyFormInstallAndUninstall)
{
    // The cases show that the command word is matched in any letter case and with a /, - or --
    // prefix, and that SILENT may come before or after it. Silent marks the cases where both
    // commands must print nothing on stdout.
    const struct {
        std::vector<std::string> Install;
        std::vector<std::string> Uninstall;
        bool Silent;
    } cases[] = {
        {{"INSTALL"}, {"UNINSTALL"}, false},
        {{"/install"}, {"/uninstall"}, false},
        {{"-Install"}, {"-UnInstall"}, false},
        {{"--install"}, {"--uninstall"}, false},
        {{"INSTALL", "SILENT"}, {"UNINSTALL", "SILENT"}, true},
        {{"/silent", "/INSTALL"}, {"-silent", "-uninstall"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Install[0] + " / " + c.Uninstall[0]);
        TInstallSandbox sandbox;

        const TProcessResult install = sandbox.Run(c.Install);
        ASSERT_EQ(install.ExitCode, 0) << install.Errors;
        EXPECT_EQ(install.Output, c.Silent ? "" : Installed);
        EXPECT_THAT(install.Errors, IsEmpty());
        // The link lives in multi-user.target.wants and must be relative ("../ferrolink.service"),
        // pointing one level up to the unit.
        ASSERT_TRUE(fs::is_symlink(sandbox.Link()));
        EXPECT_EQ(fs::read_symlink(sandbox.Link()), "../ferrolink.service");
        EXPECT_TRUE(fs::is_regular_file(sandbox.Unit()));

        const TProcessResult uninstall = sandbox.Run(c.Uninstall);
        ASSERT_EQ(uninstall.ExitCode, 0) << uninstall.Errors;
        EXPECT_EQ(uninstall.Output, c.Silent ? "" : Uninstalled);
        EXPECT_THAT(uninstall.Errors, IsEmpty());
        // symlink_status is needed because fs::exists on the link path alone would follow it, so a
        // dangling link left behind after the unit is deleted would wrongly count as removed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.Link())));
        EXPECT_FALSE(fs::exists(sandbox.Unit()));
    }
}

TEST(ServiceInstall, InstallingAgainRewritesTheUnit)
{
    TInstallSandbox sandbox;
    ASSERT_EQ(sandbox.Run({"INSTALL"}).ExitCode, 0);
    // Overwriting the unit with junk proves that a second INSTALL rewrites an existing unit
    // instead of keeping it.
    WriteTextFile(sandbox.Unit(), "stale");
    const TProcessResult again = sandbox.Run({"INSTALL"});
    ASSERT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(ReadTextFile(sandbox.Unit()), ExpectedUnit(sandbox.Copy.Program(), sandbox.Copy.Program().string()));
    // The link must survive the rewrite. The count that follows expects exactly two entries in the
    // units folder, the unit and the wants folder, so no temporary file may remain.
    EXPECT_TRUE(fs::is_symlink(sandbox.Link()));
    // Nothing is left over from writing beside the unit.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.Units()), fs::directory_iterator()), 2);
}

TEST(ServiceInstall, InstallAndUninstallWriteTheirLogLines)
{
    TSettings settings;
    settings.ServerPort = "1080";
    TInstallSandbox sandbox("bin", settings);
    const fs::path log = sandbox.Copy.DefaultLogFile();

    ASSERT_EQ(sandbox.Run({"INSTALL", "SILENT"}).ExitCode, 0);
    // Log lines end in CRLF. A SILENT install logs exactly three lines: the beforeinstall marker,
    // the install line and servicedestroy. Only line endings are compared, so the timestamp
    // headers do not matter.
    const auto installLines = SplitCrLfLines(ReadTextFile(log));
    ASSERT_EQ(installLines.size(), 3u);
    EXPECT_TRUE(installLines[0].ends_with("[DEBUG] beforeinstall"));
    EXPECT_TRUE(installLines[1].ends_with("[DEBUG] Установка службы"));
    EXPECT_TRUE(installLines[2].ends_with("[DEBUG] servicedestroy"));

    // The log is deleted between the two commands so the uninstall count is not mixed with the
    // install lines; uninstall logs only two, with no before-step marker.
    fs::remove(log);
    ASSERT_EQ(sandbox.Run({"UNINSTALL", "SILENT"}).ExitCode, 0);
    const auto uninstallLines = SplitCrLfLines(ReadTextFile(log));
    ASSERT_EQ(uninstallLines.size(), 2u);
    EXPECT_TRUE(uninstallLines[0].ends_with("[DEBUG] Деинсталляция службы"));
    EXPECT_TRUE(uninstallLines[1].ends_with("[DEBUG] servicedestroy"));
}

TEST(ServiceInstall, UninstallingWhatIsNotInstalledFails)
{
    TInstallSandbox sandbox;
    // SILENT does not hide failures: both forms must exit 1, keep stdout empty and explain on
    // stderr.
    for (const auto& args : {std::vector<std::string>{"UNINSTALL"}, std::vector<std::string>{"UNINSTALL", "SILENT"}}) {
        const TProcessResult result = sandbox.Run(args);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_THAT(result.Output, IsEmpty());
        EXPECT_THAT(result.Errors, HasSubstr("Service \"ferrolink\" failed to uninstall with error: "));
        EXPECT_THAT(result.Errors, HasSubstr("not installed"));
    }
}

TEST(ServiceInstall, WithoutRightsNothingChangesAndTheMessageSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TInstallSandbox sandbox;
    // Opens the copy root to others so the user nobody can reach and run the program at all.
    // Without this, the run would fail before the install step, and the message checked below
    // would not be tested.
    fs::permissions(sandbox.Copy.Root(), fs::perms(0755));

    const TProcessResult install = sandbox.RunAsNobody({"INSTALL"});
    EXPECT_EQ(install.ExitCode, 1);
    EXPECT_THAT(install.Errors, HasSubstr("failed to install with error: insufficient rights"));
    EXPECT_FALSE(fs::exists(sandbox.Unit()));
    // A refused install must leave no partial unit file and not even the wants folder.
    EXPECT_TRUE(fs::is_empty(sandbox.Units()));

    // Installs as root first, so the refused uninstall has a unit and link it must leave in place.
    ASSERT_EQ(sandbox.Run({"INSTALL", "SILENT"}).ExitCode, 0);
    const TProcessResult uninstall = sandbox.RunAsNobody({"UNINSTALL"});
    EXPECT_EQ(uninstall.ExitCode, 1);
    EXPECT_THAT(uninstall.Errors, HasSubstr("failed to uninstall with error: insufficient rights"));
    EXPECT_TRUE(fs::exists(sandbox.Unit()));
    EXPECT_TRUE(fs::is_symlink(sandbox.Link()));
}

TEST(ServiceInstall, UnknownCommandLinesPrintTheUsage)
{
    TInstallSandbox sandbox;
    // An unknown switch, two commands at once, and a command followed by a word other than SILENT
    // must each exit 2, print usage on stderr and write nothing.
    for (const auto& args : {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"INSTALL", "UNINSTALL"},
                             std::vector<std::string>{"INSTALL", "now"}}) {
        SCOPED_TRACE(args.back());
        const TProcessResult result = sandbox.Run(args);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_THAT(result.Errors, HasSubstr("Usage: ferrolink"));
        EXPECT_TRUE(fs::is_empty(sandbox.Units()));
    }
    // --help, unlike the errors, prints the usage on stdout and exits 0.
    const TProcessResult help = sandbox.Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_THAT(help.Output, HasSubstr("INSTALL [SILENT]"));
}

// The real unit folder and systemctl, each replaced by a stand-in inside a private mount
// namespace: /etc/systemd/system by a temporary folder, systemctl by a script that records its
// arguments, /run by an empty tmpfs (with /run/systemd/system made when systemd should "run").
class ServiceInstallSystemd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // unshare -m and mount both need root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for a mount namespace";
        // A bind mount needs an existing target, so both the system unit folder and the systemctl
        // file must already exist.
        if (!fs::is_directory("/etc/systemd/system") || !fs::exists("/usr/bin/systemctl"))
            GTEST_SKIP() << "needs /etc/systemd/system and /usr/bin/systemctl to stand in for";
        // Lets the user nobody reach the program in the cases that run as nobody.
        fs::permissions(Copy.Root(), fs::perms(0755));
        Copy.WriteSettings({});
        fs::create_directories(Units());
        // The script appends each call's arguments as one line to the file named by
        // SYSTEMCTL_CALLS. When its first argument equals SYSTEMCTL_FAIL, it prints a
        // systemctl-style error to stderr and exits 3. With the default "none", no subcommand
        // matches, so every call succeeds.
        WriteTextFile(Copy.Root() / "systemctl",
                      "#!/bin/sh\n"
                      "echo \"$*\" >> \"$SYSTEMCTL_CALLS\"\n"
                      "if [ \"$1\" = \"$SYSTEMCTL_FAIL\" ]; then echo \"Failed to $1 unit: boom\" >&2; exit 3; fi\n",
                      fs::perms(0755));
    }

    fs::path Units() const { return Copy.Root() / "units"; }
    std::string Calls() const { return ReadTextFile(Copy.Root() / "calls"); }

    // The defaults are systemd running, run as root and no failing subcommand.
    TProcessResult Run(const std::vector<std::string>& AArgs, bool ASystemdRunning = true, bool AAsNobody = false,
                       const std::string& AFailingCommand = "none") const
    {
        // set -e aborts before exec if any mount fails, so the program never runs against the real
        // folder or systemctl. The fresh tmpfs on /run hides the host's /run/systemd/system. The
        // mkdir then recreates that folder only when SANDBOX_SYSTEMD is non-empty, which is how
        // "systemd running" is switched. The mounts live only in the namespace made by unshare -m.
        const std::string script = "set -e\n"
                                   "mount -t tmpfs tmpfs /run\n"
                                   "if [ -n \"$SANDBOX_SYSTEMD\" ]; then mkdir -p /run/systemd/system; fi\n"
                                   "mount --bind \"$SANDBOX_UNITS\" /etc/systemd/system\n"
                                   "mount --bind \"$SANDBOX_SYSTEMCTL\" /usr/bin/systemctl\n"
                                   "exec \"$@\"\n";
        // The trailing "sh" becomes the script's $0, so "$@" holds exactly the words appended
        // next: the optional setpriv prefix, the program and AArgs.
        std::vector<std::string> argv{"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh"};
        // setpriv is placed after the mounts, inside the script's exec, so mounting still runs as
        // root and only the program runs as nobody.
        if (AAsNobody)
            argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        argv.push_back(Copy.Program().string());
        argv.insert(argv.end(), AArgs.begin(), AArgs.end());
        TProcessOptions options;
        // false maps to an empty string, which the script's -n test treats as systemd not running.
        options.Environment = {{"SANDBOX_SYSTEMD", ASystemdRunning ? "1" : ""},
                               {"SANDBOX_UNITS", Units().string()},
                               {"SANDBOX_SYSTEMCTL", (Copy.Root() / "systemctl").string()},
                               {"SYSTEMCTL_CALLS", (Copy.Root() / "calls").string()},
                               {"SYSTEMCTL_FAIL", AFailingCommand}};
        return RunProcess(argv, options);
    }

    TFerrolinkCopy Copy;
};

TEST_F(ServiceInstallSystemd, InstallEnablesAndUninstallStopsDisablesAndRemovesThroughSystemctl)
{
    const TProcessResult install = Run({"INSTALL"});
    ASSERT_EQ(install.ExitCode, 0) << install.Errors;
    EXPECT_EQ(install.Output, Installed);
    EXPECT_EQ(ReadTextFile(Units() / "ferrolink.service"), ExpectedUnit(Copy.Program(), Copy.Program().string()));
    // Install must call exactly daemon-reload, then enable by unit name, in that order.
    EXPECT_EQ(Calls(), "daemon-reload\nenable ferrolink.service\n");

    const TProcessResult uninstall = Run({"UNINSTALL"});
    ASSERT_EQ(uninstall.ExitCode, 0) << uninstall.Errors;
    EXPECT_EQ(uninstall.Output, Uninstalled);
    EXPECT_FALSE(fs::exists(Units() / "ferrolink.service"));
    // The calls file keeps growing across runs, so the uninstall calls appear after the install
    // calls: disable --now, which also stops the unit, then a daemon-reload after the file is
    // gone.
    EXPECT_EQ(Calls(), "daemon-reload\nenable ferrolink.service\ndisable --now ferrolink.service\ndaemon-reload\n");
}

TEST_F(ServiceInstallSystemd, FailingSystemctlIsReportedAndTheInstallationUndone)
{
    // Systemd is running, the program runs as root, and the "enable" call fails with exit 3.
    const TProcessResult install = Run({"INSTALL", "SILENT"}, true, false, "enable");
    EXPECT_EQ(install.ExitCode, 1);
    EXPECT_THAT(install.Errors,
                HasSubstr("systemctl enable ferrolink.service failed (exit code 3): Failed to enable unit: boom"));
    EXPECT_FALSE(fs::exists(Units() / "ferrolink.service"));
    // After the failed enable, the install is undone: disable without --now, another daemon-reload
    // and removal of the unit. Exit is still 1 even with SILENT.
    EXPECT_EQ(Calls(), "daemon-reload\nenable ferrolink.service\ndisable ferrolink.service\ndaemon-reload\n");
}

TEST_F(ServiceInstallSystemd, RefusesClearlyWithoutSystemdOrWithoutRoot)
{
    const struct {
        bool SystemdRunning;
        bool AsNobody;
        std::string Reason;
    } cases[] = {
        {false, false, "systemd is not running on this system (/run/systemd/system is missing)"},
        {true, true, "insufficient rights: only root can install a system service; run it with sudo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        const TProcessResult result = Run({"INSTALL"}, c.SystemdRunning, c.AsNobody);
        EXPECT_EQ(result.ExitCode, 1);
        // The whole of stderr is a single line: the fixed prefix, the reason and a newline.
        EXPECT_EQ(result.Errors, "Service \"ferrolink\" failed to install with error: " + c.Reason + "\n");
        // Both refusals happen before anything is written or any systemctl call is made.
        EXPECT_TRUE(fs::is_empty(Units()));
        EXPECT_EQ(Calls(), "");
    }
}
