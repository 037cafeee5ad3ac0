// What the ferrolink program reports to syslog, read from a socket of the test's own that stands
// in for /dev/log inside a private mount namespace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <regex>

#include "service_fixture.h"

using namespace service_test;

namespace {

// A datagram Unix socket bound at a path of the test's own. Start bind-mounts it over the child's
// /dev/log, so each syslog record arrives here as one datagram.
class TSyslogSocket {
public:
    explicit TSyslogSocket(const fs::path& APath) : FSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = APath.string();
        // At most sizeof sun_path - 1 bytes are copied, so the zero from value initialisation
        // still ends the path.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(FSocket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path);
        // A guard against hangs only.
        timeval timeout{10, 0};
        ::setsockopt(FSocket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }

    // The next message, empty if none came.
    std::string Receive() const
    {
        char buffer[4096];
        const ssize_t n = ::recv(FSocket.Fd(), buffer, sizeof buffer, 0);
        // After the ten-second timeout recv gives -1, so a missing record becomes an empty string
        // rather than a hang.
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    TSocket FSocket;
};

class ServiceSyslog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for a mount namespace";
    }

    std::unique_ptr<TChildProcess> Start(const TFerrolinkCopy& ACopy) const
    {
        // In the new mount namespace a tmpfs hides the host's /dev, and an empty file gives the
        // bind mount a target on /dev/log. Each exec keeps the same process, so Pid is the pid the
        // program logs.
        const std::string script = "set -e\n"
                                   "mount -t tmpfs tmpfs /dev\n"
                                   ": > /dev/log\n"
                                   "mount --bind \"$SANDBOX_LOG\" /dev/log\n"
                                   "exec \"$@\"\n";
        TProcessOptions options;
        options.Environment = {{"SANDBOX_LOG", SocketPath.string()}};
        // The word "sh" becomes $0 and the program path $1, so "$@" runs the program alone.
        return std::make_unique<TChildProcess>(
            std::vector<std::string>{"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", ACopy.Program().string()},
            options);
    }

    // "<priority>Mmm dd hh:mm:ss ferrolink[pid]: text"
    static bool IsEntry(const std::string& AMessage, int APriority, pid_t APid, const std::string& AText)
    {
        // This matches, for instance, <30>Jan  5 09:03:07 ferrolink[4321]: and a text. Group 1
        // takes all that follows "]: ", so AText need only begin it.
        const std::regex entry("<" + std::to_string(APriority) + R"(>\w{3} [ \d]\d \d{2}:\d{2}:\d{2} ferrolink\[)" +
                               std::to_string(APid) + R"(\]: (.*))");
        std::smatch match;
        return std::regex_match(AMessage, match, entry) && match[1].str().starts_with(AText);
    }

    // Declaration order matters: Temp is built first, SocketPath from it, then Syslog bound at
    // that path.
    TTempDir Temp;
    fs::path SocketPath = Temp.Path() / "log";
    TSyslogSocket Syslog{SocketPath};
};

// Priority is facility times eight plus severity. Daemon facility 3 with informational severity 6
// gives 30, and with error severity 3 gives 27.
constexpr int DaemonInfo = 3 * 8 + 6;
constexpr int DaemonError = 3 * 8 + 3;

} // namespace

TEST_F(ServiceSyslog, StartIsReportedAsInformation)
{
    TFerrolinkCopy copy;
    TSettings settings;
    settings.ServerPort = std::to_string(FreeTcpPort());
    copy.WriteSettings(settings);
    auto process = Start(copy);

    const std::string message = Syslog.Receive();
    EXPECT_TRUE(IsEntry(message, DaemonInfo, process->Pid(), "Служба запущена")) << message;
    process->Signal(SIGTERM);
    EXPECT_EQ(process->Wait(), 0);
}

TEST_F(ServiceSyslog, StartFailureIsReportedAsAnErrorWithItsReason)
{
    TSocket occupant = Listen(0, true);
    TFerrolinkCopy copy;
    TSettings settings;
    settings.ServerPort = std::to_string(LocalPort(occupant));
    copy.WriteSettings(settings);
    auto process = Start(copy);

    const std::string message = Syslog.Receive();
    EXPECT_TRUE(IsEntry(message, DaemonError, process->Pid(), "Ошибка при запуске службы: ")) << message;
    EXPECT_NE(process->Wait(), 0);
    // The reason after "]: " in the record must also appear in the program's error output.
    EXPECT_THAT(process->Errors(), ::testing::HasSubstr(message.substr(message.find("]: ") + 3)));
}
