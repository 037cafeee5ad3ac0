/*
 * Supports the service tests: it spawns programs with posix_spawn, captures their output in files,
 * and talks to them over loopback TCP, including a SOCKS handshake and a small HTTP server that
 * answers every request with one fixed body. Each child process and each ferrolink copy gets a
 * temporary folder of its own, so one test's outputs and settings stay apart from another's.
 * TFerrolinkCopy copies the built program into such a folder, writes its ini file beside it and
 * starts it through TChildProcess or RunProcess. Failed system calls throw std::runtime_error with
 * the errno text, while the connection helpers return an empty TSocket instead.
 */
#include "service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process environment, read by Environment to build the child's environment.
extern char** environ;

namespace service_test {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
[[noreturn]] void Fail(const std::string& AWhat)
{
    throw std::runtime_error(AWhat + ": " + std::strerror(errno));
}

// AAnyAddress binds every interface, as FreeTcpPort uses it; otherwise the address is 127.0.0.1.
// Port and address are stored in network byte order.
sockaddr_in LoopbackAddress(std::uint16_t APort, bool AAnyAddress = false)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    address.sin_addr.s_addr = htonl(AAnyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    return address;
}

// A guard against hangs only: every wait in these tests normally ends at once.
void SetReceiveTimeout(int AFd, int ASeconds)
{
    timeval timeout{ASeconds, 0};
    ::setsockopt(AFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Entries without '=' are dropped. Overrides are applied last, so they win over the inherited
// values and over the forced LC_ALL. The map hands the entries back sorted by name.
std::vector<std::string> Environment(const std::map<std::string, std::string>& AOverrides)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    // Log lines are written in the locale's charset: make it UTF-8 whatever the test runs under.
    merged.erase("LANG");
    merged.erase("LANGUAGE");
    merged["LC_ALL"] = "C.UTF-8";
    for (const auto& [name, value] : AOverrides)
        merged[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : merged)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers point into AStrings, so they stay valid only while AStrings lives unchanged; the
// final null ends the list as posix_spawn needs.
std::vector<char*> CStrings(std::vector<std::string>& AStrings)
{
    std::vector<char*> result;
    for (auto& s : AStrings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

TTempDir::TTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "ferrolink-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the folder it
    // created.
    if (!::mkdtemp(pattern.data()))
        Fail("mkdtemp");
    FPath = pattern;
}

TTempDir::~TTempDir()
{
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

void WriteTextFile(const fs::path& APath, const std::string& AText, fs::perms APerms)
{
    {
        // The inner scope closes the file before its permissions are changed.
        std::ofstream out(APath, std::ios::binary | std::ios::trunc);
        out << AText;
        if (!out)
            throw std::runtime_error("cannot write " + APath.string());
    }
    fs::permissions(APath, APerms);
}

std::string ReadTextFile(const fs::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A trailing CR LF gives no empty last line, "a\r\n\r\nb" gives "a", "" and "b", and empty text
// gives no lines; a bare LF stays inside its line.
std::vector<std::string> SplitCrLfLines(const std::string& AText)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < AText.size()) {
        const auto end = AText.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(AText.substr(start));
            break;
        }
        lines.push_back(AText.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The condition is checked at least once even with a zero timeout, then polled every 5 ms until it
// holds or the deadline has passed.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TSocket Listen(std::uint16_t APort, bool AAnyAddress)
{
    TSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Fd() < 0)
        Fail("socket");
    const sockaddr_in address = LoopbackAddress(APort, AAnyAddress);
    if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("bind");
    if (::listen(socket.Fd(), 16) != 0)
        Fail("listen");
    return socket;
}

std::uint16_t LocalPort(const TSocket& ASocket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(ASocket.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("getsockname");
    return ntohs(address.sin_port);
}

// Port 0 lets the kernel pick a free port; the listener is closed when the function returns,
// leaving the port unbound for the caller.
std::uint16_t FreeTcpPort()
{
    return LocalPort(Listen(0, true));
}

// A refused connection returns an empty TSocket instead of throwing; a connected socket gets a 10
// second receive timeout.
TSocket ConnectLoopback(std::uint16_t APort)
{
    TSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Fd() < 0)
        Fail("socket");
    const sockaddr_in address = LoopbackAddress(APort);
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return TSocket();
    SetReceiveTimeout(socket.Fd(), 10);
    return socket;
}

// Waits up to 10 seconds for a connection and returns an empty TSocket if none arrives.
TSocket Accept(const TSocket& AListener)
{
    pollfd entry{AListener.Fd(), POLLIN, 0};
    if (::poll(&entry, 1, 10000) != 1)
        return TSocket();
    TSocket socket(::accept4(AListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
    SetReceiveTimeout(socket.Fd(), 10);
    return socket;
}

void SendAll(const TSocket& ASocket, const std::string& AData)
{
    std::size_t done = 0;
    while (done < AData.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE, which would
        // end the test process.
        const ssize_t n = ::send(ASocket.Fd(), AData.data() + done, AData.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("send");
        done += static_cast<std::size_t>(n);
    }
}

// Returns fewer bytes than asked when the peer closes or the receive timeout expires, so callers
// compare the size.
std::string ReceiveExactly(const TSocket& ASocket, std::size_t ASize)
{
    std::string data(ASize, '\0');
    std::size_t done = 0;
    while (done < ASize) {
        const ssize_t n = ::recv(ASocket.Fd(), data.data() + done, ASize - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

// Reads and discards any pending data until end of stream or reset (true) or until the receive
// timeout ends the wait (false).
bool PeerClosed(const TSocket& ASocket)
{
    char byte;
    for (;;) {
        const ssize_t n = ::recv(ASocket.Fd(), &byte, 1, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false; // timed out: still open
    }
}

TSocket OpenSocksConnection(std::uint16_t AProxyPort, std::uint16_t ATargetPort)
{
    TSocket client = ConnectLoopback(AProxyPort);
    if (client.Fd() < 0)
        return client;
    // A SOCKS version 5 greeting offering only "no authentication"; the proxy must choose that
    // method.
    SendAll(client, std::string("\x05\x01\x00", 3));
    if (ReceiveExactly(client, 2) != std::string("\x05\x00", 2))
        return TSocket();
    std::string request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    request += static_cast<char>(ATargetPort >> 8);
    request += static_cast<char>(ATargetPort & 0xFF);
    SendAll(client, request);
    const std::string reply = ReceiveExactly(client, 10);
    if (reply.size() != 10 || reply[1] != 0)
        return TSocket();
    return client;
}

// ---------------------------------------------------------------------------------------------

class THttpFileServer::TImpl {
public:
    TImpl(std::string ABody) : FBody(std::move(ABody)), FListener(Listen()), FStop(::eventfd(0, EFD_CLOEXEC))
    {
        // The thread is started in the body, after all members, including the stop eventfd, exist.
        FThread = std::thread([this] { Serve(); });
    }

    ~TImpl()
    {
        const std::uint64_t one = 1;
        // Writing to the eventfd wakes the poll in Serve, which then returns so the join can
        // finish.
        [[maybe_unused]] auto written = ::write(FStop.Fd(), &one, sizeof one);
        FThread.join();
    }

    std::uint16_t Port() const { return LocalPort(FListener); }

private:
    // Connections are answered one at a time; a pending stop is seen before a pending connection.
    void Serve()
    {
        for (;;) {
            pollfd entries[2] = {{FListener.Fd(), POLLIN, 0}, {FStop.Fd(), POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 && errno != EINTR)
                return;
            if (entries[1].revents)
                return;
            if (entries[0].revents) {
                TSocket connection(::accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
                if (connection.Fd() >= 0)
                    Answer(connection);
            }
        }
    }

    // The request is read only up to the blank line after its headers and otherwise ignored; every
    // request gets the same body.
    void Answer(const TSocket& AConnection)
    {
        SetReceiveTimeout(AConnection.Fd(), 10);
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(AConnection.Fd(), buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(FBody.size()) + "\r\nConnection: close\r\n\r\n";
        try {
            // A client that closes early makes SendAll throw; the error is swallowed so the server
            // thread keeps running.
            SendAll(AConnection, head + FBody);
        } catch (const std::exception&) {
        }
    }

    std::string FBody;
    TSocket FListener;
    TSocket FStop;
    std::thread FThread;
};

// FPort is read from FImpl, so it relies on FImpl already being constructed.
THttpFileServer::THttpFileServer(std::string ABody)
    : FImpl(std::make_unique<TImpl>(std::move(ABody))), FPort(FImpl->Port())
{
}

THttpFileServer::~THttpFileServer() = default;

std::string RandomBytes(std::size_t ASize, unsigned ASeed)
{
    // mt19937 produces the same sequence on every platform, so one seed always gives the same
    // bytes.
    std::mt19937 generator(ASeed);
    std::string data(ASize, '\0');
    for (auto& c : data)
        c = static_cast<char>(generator() & 0xFF);
    return data;
}

// ---------------------------------------------------------------------------------------------

TChildProcess::TChildProcess(const std::vector<std::string>& AArgv, const TProcessOptions& AOptions)
{
    // Copies are needed because CStrings takes mutable strings.
    std::vector<std::string> argv = AArgv;
    std::vector<std::string> env = Environment(AOptions.Environment);
    const std::string outPath = (FOutputs.Path() / "stdout").string();
    const std::string errPath = (FOutputs.Path() / "stderr").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null, and its stdout and stderr go to files in its own temporary
    // folder, so they can be read after it exits.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!AOptions.WorkingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, AOptions.WorkingFolder.c_str());
    const int error =
        ::posix_spawn(&FPid, argv[0].c_str(), &actions, nullptr, CStrings(argv).data(), CStrings(env).data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno, so errno is set here for Fail.
    if (error != 0) {
        errno = error;
        Fail("posix_spawn " + argv[0]);
    }
}

// Kills and reaps a child that was never waited for, so no process outlives the test.
TChildProcess::~TChildProcess()
{
    if (!FReaped) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
}

void TChildProcess::Signal(int ASignal) const
{
    ::kill(FPid, ASignal);
}

bool TChildProcess::Running()
{
    if (FReaped)
        return false;
    int status = 0;
    // Any result other than the child's pid, including 0 for still running, counts as running.
    const pid_t done = ::waitpid(FPid, &status, WNOHANG);
    if (done != FPid)
        return true;
    FReaped = true;
    // A child ended by a signal gets 128 plus the signal number, as shells report it: SIGKILL, 9,
    // gives 137.
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

// On timeout the child is killed and -1 returned; it is reaped later by Running or the destructor.
int TChildProcess::Wait(int ATimeoutMs)
{
    if (!WaitUntil([this] { return !Running(); }, ATimeoutMs)) {
        ::kill(FPid, SIGKILL);
        return -1;
    }
    return FExitCode;
}

std::string TChildProcess::Output() const
{
    return ReadTextFile(FOutputs.Path() / "stdout");
}

std::string TChildProcess::Errors() const
{
    return ReadTextFile(FOutputs.Path() / "stderr");
}

// The outputs are read before child is destroyed, since its output folder goes with it.
TProcessResult RunProcess(const std::vector<std::string>& AArgv, const TProcessOptions& AOptions)
{
    TChildProcess child(AArgv, AOptions);
    TProcessResult result;
    result.ExitCode = child.Wait();
    result.Output = child.Output();
    result.Errors = child.Errors();
    return result;
}

// ---------------------------------------------------------------------------------------------

std::string TSettings::Text() const
{
    // Lines end in CR LF under a [settings] section; AllowedClients is written only when set, and
    // Extra lines are added as they are.
    std::string text = "[settings]\r\nServerPort=" + ServerPort + "\r\nLog=" + Log + "\r\nLogEx=" + LogEx +
                       "\r\nLogFile=" + LogFile + "\r\n";
    if (!AllowedClients.empty())
        text += "AllowedClients=" + AllowedClients + "\r\n";
    for (const auto& line : Extra)
        text += line + "\r\n";
    return text;
}

// FFolder uses FTemp.Path(), so FTemp must be constructed before it.
TFerrolinkCopy::TFerrolinkCopy(const std::string& AFolderName) : FFolder(FTemp.Path() / AFolderName)
{
    fs::create_directories(FFolder);
    // copy_file throws if the target already exists.
    fs::copy_file(FERROLINK_BINARY, Program());
}

void TFerrolinkCopy::WriteSettings(const TSettings& ASettings) const
{
    WriteTextFile(FFolder / "ferrolink.ini", ASettings.Text());
}

std::unique_ptr<TChildProcess> TFerrolinkCopy::Start(const TProcessOptions& AOptions) const
{
    return std::make_unique<TChildProcess>(std::vector<std::string>{Program().string()}, AOptions);
}

TProcessResult TFerrolinkCopy::Run(const std::vector<std::string>& AArgs, const TProcessOptions& AOptions) const
{
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    return RunProcess(argv, AOptions);
}

// Re-reads the whole file on each poll until the text appears or the wait times out.
bool WaitForLogText(const fs::path& APath, const std::string& AText)
{
    return WaitUntil([&] { return ReadTextFile(APath).find(AText) != std::string::npos; });
}

} // namespace service_test
