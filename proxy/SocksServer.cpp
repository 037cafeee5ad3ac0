#include "SocksServer.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "HostResolver.h"
#include "SocksConnection.h"
#include "SocksListener.h"
#include "untLogger.h"

namespace {

constexpr std::uint16_t InitialPort = 1080;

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
            FContexts.push_back(std::make_unique<asio::io_context>(1));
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

// Everything that exists while the server is active. Member order matters: the I/O objects
// go before the io_contexts that serve them, the connections' shared parts after them.
class TSocksRun {
public:
    TSocksRun(TSocksServer& AServer, TAdmissionSlot& AAdmission)
        : FAdmission(AAdmission),
          FEnv{AServer, FResolver, FConnections},
          FListener(FIo.Contexts(),
                    [this](asio::ip::tcp::socket APeer, const asio::ip::tcp::endpoint& AAddress) {
                        OnAccept(std::move(APeer), AAddress);
                    })
    {
    }

    ~TSocksRun()
    {
        FListener.Stop();
        for (const auto& connection : FConnections.Close())
            connection->Stop();
        FResolver.Shutdown();
        // With every socket closed, each thread's run() returns once the last handler is done.
        FIo.Finish();
    }

    void Start(std::uint16_t APort)
    {
        FListener.Open(std::nullopt, APort);
        FListener.Start();
        FIo.Start();
    }

    std::uint16_t Port() const { return FListener.Port(); }

private:
    void OnAccept(asio::ip::tcp::socket APeer, const asio::ip::tcp::endpoint& APeerAddress)
    {
        if (!FAdmission.Get()->Allows(APeerAddress.address())) {
            asio::error_code ec;
            APeer.close(ec);
            PostLog("Client refused: " + APeerAddress.address().to_string());
            return;
        }
        auto connection = std::make_shared<TSocksConnection>(std::move(APeer), APeerAddress, FEnv);
        if (FConnections.Add(connection))
            connection->Start();
    }

    TAdmissionSlot& FAdmission;
    THostResolver FResolver;
    TSocksConnectionList FConnections;
    TSocksConnectionEnv FEnv;
    TIoPool FIo;
    TSocksListener FListener;
};

} // namespace

class TSocksServer::TImpl {
public:
    std::uint16_t DefaultPort = InitialPort;
    TAdmissionSlot Admission;
    std::unique_ptr<TSocksRun> Run;
};

TSocksServer::TSocksServer() : FImpl(std::make_unique<TImpl>()) {}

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

void TSocksServer::SetActive(bool AValue)
{
    if (AValue == Active())
        return;
    if (!AValue) {
        FImpl->Run.reset();
        return;
    }
    auto run = std::make_unique<TSocksRun>(*this, FImpl->Admission);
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
