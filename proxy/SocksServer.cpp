#include "SocksServer.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <fmt/format.h>

#include "HostResolver.h"
#include "SocksConnection.h"
#include "SocksListener.h"
#include "untLogger.h"

namespace {

constexpr std::uint16_t InitialPort = 1080;
constexpr std::uint64_t MsPerSecond = 1000;
// How often connections are checked for idleness and deadlines (real time; the times themselves
// are on the clock). A connection's deadline costs it a clock reading, not a timer of its own.
constexpr auto TimeSweepInterval = std::chrono::milliseconds(250);
// Refused clients over MaxConnections are logged at most this often.
constexpr std::uint64_t RefusalLogIntervalMs = 1000;

unsigned IoThreadCount()
{
    return std::max(2u, std::thread::hardware_concurrency());
}

// The admission rules; they may be replaced while the server runs.
class TAdmissionSlot {
public:
    std::shared_ptr<const TClientAdmission> Get()
    {
        std::lock_guard lock(FLock);
        return FValue;
    }
    void Set(TClientAdmission AValue)
    {
        auto value = std::make_shared<const TClientAdmission>(std::move(AValue));
        std::lock_guard lock(FLock);
        FValue = std::move(value);
    }

private:
    std::mutex FLock;
    std::shared_ptr<const TClientAdmission> FValue = std::make_shared<const TClientAdmission>();
};

// The I/O threads: each runs an io_context of its own, so that a connection's handlers stay on
// one thread and handing a completion over never has to wake another thread.
class TIoPool {
public:
    TIoPool()
    {
        for (unsigned i = 0, n = IoThreadCount(); i < n; ++i) {
            FContexts.push_back(std::make_unique<asio::io_context>(TSocksListener::IoConcurrencyHint()));
            FWork.push_back(asio::make_work_guard(*FContexts.back()));
        }
    }

    std::vector<asio::io_context*> Contexts() const
    {
        std::vector<asio::io_context*> contexts;
        for (const auto& context : FContexts)
            contexts.push_back(context.get());
        return contexts;
    }

    void Start()
    {
        for (const auto& context : FContexts)
            FThreads.emplace_back([io = context.get()] { Run(*io); });
    }

    // Returns once every thread has run out of work.
    void Finish()
    {
        FWork.clear();
        for (auto& thread : FThreads)
            thread.join();
        FThreads.clear();
    }

private:
    static void Run(asio::io_context& AIo)
    {
        for (;;) {
            try {
                AIo.run();
                return;
            } catch (...) {
                // Connections catch their own failures; anything else must not stop serving.
            }
        }
    }

    std::vector<std::unique_ptr<asio::io_context>> FContexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> FWork;
    std::vector<std::thread> FThreads;
};

// Every TimeSweepInterval, asks each connection to check its times (idleness, deadlines).
class TTimeSweep {
public:
    TTimeSweep(asio::io_context& AIo, TSocksConnectionList& AConnections, platform::IClock& AClock)
        : FTimer(AIo), FConnections(AConnections), FClock(AClock)
    {
    }

    void Start()
    {
        asio::post(FTimer.get_executor(), [this] { Arm(); });
    }

    // Any thread; the timer ends on its own thread.
    void Stop()
    {
        asio::post(FTimer.get_executor(), [this] {
            FStopped = true;
            FTimer.cancel();
        });
    }

private:
    void Arm()
    {
        if (FStopped)
            return;
        FTimer.expires_after(TimeSweepInterval);
        FTimer.async_wait([this](const asio::error_code& AError) {
            if (AError || FStopped)
                return;
            const std::uint64_t now = FClock.NowMs();
            FConnections.ForEach([now](TSocksConnection& AConnection) { AConnection.CheckTimes(now); });
            Arm();
        });
    }

    asio::steady_timer FTimer;
    TSocksConnectionList& FConnections;
    platform::IClock& FClock;
    bool FStopped = false;
};

// Says that clients are refused over the connection limit, at most once a RefusalLogIntervalMs,
// with how many went unmentioned since the last line. Any thread.
class TRefusalLog {
public:
    TRefusalLog(std::size_t AMaximum, platform::IClock& AClock) : FMaximum(AMaximum), FClock(AClock) {}

    void Refused(const asio::ip::address& AClient)
    {
        std::unique_lock lock(FLock);
        const std::uint64_t now = FClock.NowMs();
        if (FLogged && now - FLastMs < RefusalLogIntervalMs) {
            ++FUnmentioned;
            return;
        }
        FLogged = true;
        FLastMs = now;
        const std::size_t unmentioned = std::exchange(FUnmentioned, 0);
        lock.unlock();
        std::string text = fmt::format("Too many connections ({}), client refused: {}", FMaximum, AClient.to_string());
        if (unmentioned != 0)
            text += fmt::format(" (and {} more since the last such line)", unmentioned);
        PostLog(text);
    }

private:
    const std::size_t FMaximum;
    platform::IClock& FClock;
    std::mutex FLock;
    bool FLogged = false;
    std::uint64_t FLastMs = 0;
    std::size_t FUnmentioned = 0;
};

// Everything that exists while the server is active. Member order matters: the I/O objects
// go before the io_contexts that serve them, the connections' shared parts after them.
class TSocksRun {
public:
    TSocksRun(TSocksServer& AServer, TAdmissionSlot& AAdmission, const TRelayOptions& AOptions)
        : FAdmission(AAdmission),
          FOptions(AOptions),
          FRefusals(AOptions.MaxConnections, platform::Clock()),
          FEnv{AServer,
               FResolver,
               FConnections,
               platform::Clock(),
               AOptions.IdleTimeoutSeconds * MsPerSecond,
               AOptions.NegotiationTimeoutSeconds * MsPerSecond,
               AOptions.ConnectTimeoutSeconds * MsPerSecond,
               {AOptions.KeepAliveSeconds, AOptions.KeepAliveIntervalSeconds, AOptions.KeepAliveProbes}},
          FListener(FIo.Contexts(),
                    [this](TRelaySocket APeer, const asio::ip::tcp::endpoint& AAddress) {
                        OnAccept(std::move(APeer), AAddress);
                    }),
          FTimeSweep(*FIo.Contexts().front(), FConnections, platform::Clock())
    {
    }

    ~TSocksRun()
    {
        FListener.Stop();
        FTimeSweep.Stop();
        for (const auto& connection : FConnections.Close())
            connection->Stop();
        FResolver.Shutdown();
        // With every socket closed, each thread's run() returns once the last handler is done.
        FIo.Finish();
    }

    void Start(std::uint16_t APort)
    {
        FListener.Open(FOptions.ListenAddress, APort);
        SetKeepAliveOnListener();
        FListener.Start();
        if (FEnv.IdleTimeoutMs != 0 || FEnv.NegotiationTimeoutMs != 0 || FEnv.ConnectTimeoutMs != 0 ||
            FEnv.KeepAlive.IdleSeconds != 0)
            FTimeSweep.Start();
        FIo.Start();
    }

    std::uint16_t Port() const { return FListener.Port(); }

private:
    // Before any client is accepted; a listener that cannot take the options leaves them to
    // each client's socket.
    void SetKeepAliveOnListener()
    {
        if (FEnv.KeepAlive.IdleSeconds == 0)
            return;
        bool inherited = true;
        for (TRelayAcceptor* acceptor : FListener.Acceptors()) {
            asio::error_code ec;
            inherited = SetInheritedRelayKeepAlive(*acceptor, FEnv.KeepAlive, ec) && !ec && inherited;
        }
        FEnv.KeepAliveInherited = inherited;
    }

    void OnAccept(TRelaySocket APeer, const asio::ip::tcp::endpoint& APeerAddress)
    {
        if (!FAdmission.Get()->Allows(APeerAddress.address())) {
            asio::error_code ec;
            APeer.close(ec);
            PostLog("Client refused: " + APeerAddress.address().to_string());
            return;
        }
        auto connection = std::make_shared<TSocksConnection>(std::move(APeer), APeerAddress, FEnv);
        switch (FConnections.Add(connection, FOptions.MaxConnections)) {
        case TSocksConnectionList::TAddResult::arAdded:
            connection->Start();
            break;
        case TSocksConnectionList::TAddResult::arFull:
            FRefusals.Refused(APeerAddress.address());
            break;
        case TSocksConnectionList::TAddResult::arClosed:
            break;
        }
    }

    TAdmissionSlot& FAdmission;
    const TRelayOptions FOptions;
    TRefusalLog FRefusals;
    THostResolver FResolver;
    TSocksConnectionList FConnections;
    TSocksConnectionEnv FEnv;
    TIoPool FIo;
    TSocksListener FListener;
    TTimeSweep FTimeSweep;
};

} // namespace

class TSocksServer::TImpl {
public:
    std::uint16_t DefaultPort = InitialPort;
    TAdmissionSlot Admission;
    TRelayOptions Options;
    std::unique_ptr<TSocksRun> Run;
};

TSocksServer::TSocksServer() : FImpl(std::make_unique<TImpl>())
{
}

TSocksServer::~TSocksServer()
{
    SetActive(false);
}

std::uint16_t TSocksServer::DefaultPort() const
{
    return FImpl->DefaultPort;
}

void TSocksServer::SetDefaultPort(std::uint16_t AValue)
{
    FImpl->DefaultPort = AValue;
}

void TSocksServer::SetAdmission(TClientAdmission AValue)
{
    FImpl->Admission.Set(std::move(AValue));
}

void TSocksServer::SetOptions(const TRelayOptions& AValue)
{
    FImpl->Options = AValue;
}

void TSocksServer::SetActive(bool AValue)
{
    if (AValue == Active())
        return;
    if (!AValue) {
        FImpl->Run.reset();
        return;
    }
    auto run = std::make_unique<TSocksRun>(*this, FImpl->Admission, FImpl->Options);
    run->Start(FImpl->DefaultPort);
    FImpl->Run = std::move(run);
}

bool TSocksServer::Active() const
{
    return FImpl->Run != nullptr;
}

std::uint16_t TSocksServer::ListeningPort() const
{
    return FImpl->Run ? FImpl->Run->Port() : 0;
}
