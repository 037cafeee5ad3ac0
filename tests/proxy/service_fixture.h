#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

// Real processes, sockets and files for the end-to-end tests of the ferrolink program.
namespace service_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

void WriteTextFile(const fs::path& APath, const std::string& AText, fs::perms APerms = fs::perms(0644));
std::string ReadTextFile(const fs::path& APath);
// AText split at "\r\n"; a last line without its CR LF is kept as it is.
std::vector<std::string> SplitCrLfLines(const std::string& AText);

// Polls ACondition every few milliseconds; false if it did not become true within ATimeoutMs.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs = 10000);

// A TCP port that nothing listens on right now, on any local address.
std::uint16_t FreeTcpPort();

// An owned socket descriptor.
class TSocket {
public:
    explicit TSocket(int AFd = -1) : FFd(AFd) {}
    int Fd() const { return FFd.Get(); }
    void Close() { FFd.Close(); }

private:
    platform::TFileDescriptor FFd;
};

// A listening socket on 0.0.0.0 (AAnyAddress) or 127.0.0.1, port APort (0: any free one).
TSocket Listen(std::uint16_t APort = 0, bool AAnyAddress = false);
std::uint16_t LocalPort(const TSocket& ASocket);
TSocket ConnectLoopback(std::uint16_t APort);
TSocket Accept(const TSocket& AListener);
void SendAll(const TSocket& ASocket, const std::string& AData);
// Exactly ASize bytes; fewer if the peer closes first.
std::string ReceiveExactly(const TSocket& ASocket, std::size_t ASize);
// True when the peer has closed (end of stream or reset) within a generous time.
bool PeerClosed(const TSocket& ASocket);

// A SOCKS5 client connection through the relay on AProxyPort to 127.0.0.1:ATargetPort.
TSocket OpenSocksConnection(std::uint16_t AProxyPort, std::uint16_t ATargetPort);

// Answers every HTTP GET on 127.0.0.1 with the same body, one connection after another.
class THttpFileServer {
public:
    explicit THttpFileServer(std::string ABody);
    ~THttpFileServer();
    THttpFileServer(const THttpFileServer&) = delete;
    THttpFileServer& operator=(const THttpFileServer&) = delete;
    std::uint16_t Port() const { return FPort; }

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::uint16_t FPort;
};

std::string RandomBytes(std::size_t ASize, unsigned ASeed);

struct TProcessOptions {
    fs::path WorkingFolder;                         // empty: the test's own
    std::map<std::string, std::string> Environment; // added to (or replacing in) the test's own
};

// A child process with its standard output and error going to files; killed if still running
// when it goes out of scope.
class TChildProcess {
public:
    TChildProcess(const std::vector<std::string>& AArgv, const TProcessOptions& AOptions);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    void Signal(int ASignal) const;
    // The exit code, or 128 + the signal that ended it; -1 if it did not end in time (then it is
    // killed).
    int Wait(int ATimeoutMs = 10000);
    bool Running();
    std::string Output() const;
    std::string Errors() const;

private:
    TTempDir FOutputs;
    pid_t FPid = -1;
    int FExitCode = -1;
    bool FReaped = false;
};

struct TProcessResult {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

TProcessResult RunProcess(const std::vector<std::string>& AArgv, const TProcessOptions& AOptions = {});

// The settings file of the program, with CR LF line ends as an editor on Windows writes them.
struct TSettings {
    std::string ServerPort;
    std::string Log = "1";
    std::string LogEx = "0";
    std::string LogFile = "Log.txt";
    std::string AllowedClients;
    // Further "key=value" lines, CR LF after each.
    std::vector<std::string> Extra;
    std::string Text() const;
};

// A copy of the built ferrolink program in a folder of its own, with its ferrolink.ini.
class TFerrolinkCopy {
public:
    // AFolderName: the name of the program's folder inside the temporary folder.
    explicit TFerrolinkCopy(const std::string& AFolderName = "bin");

    const fs::path& Root() const { return FTemp.Path(); }
    const fs::path& Folder() const { return FFolder; }
    fs::path Program() const { return FFolder / "ferrolink"; }
    fs::path DefaultLogFile() const { return FFolder / "Log.txt"; }
    void WriteSettings(const TSettings& ASettings) const;

    std::unique_ptr<TChildProcess> Start(const TProcessOptions& AOptions = {}) const;
    TProcessResult Run(const std::vector<std::string>& AArgs, const TProcessOptions& AOptions = {}) const;

private:
    TTempDir FTemp;
    fs::path FFolder;
};

inline constexpr const char* StartedLine = "Служба запущена на порту: ";

// Waits until the log file at APath holds AText; false if it does not within the time.
bool WaitForLogText(const fs::path& APath, const std::string& AText);

} // namespace service_test
