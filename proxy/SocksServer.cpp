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

// Everything that exists while the server is active. Member order matters: the I/O objects
// go before the io_context that serves them, the connections' shared parts after it.
class TSocksRun {
public:
    TSocksRun(TSocksServer& AServer, TAdmissionSlot& AAdmission)
        : FAdmission(AAdmission),
          FEnv{AServer, FResolver, FConnections},
          FListener(FIo, [this](asio::ip::tcp::socket APeer) { OnAccept(std::move(APeer)); })
    {
    }

    ~TSocksRun()
    {
        FListener.Stop();
        for (const auto& connection : FConnections.Close())
            connection->Stop();
        FResolver.Shutdown();
        // With every socket closed, each thread's run() returns once the last handler is done.
        FWork.reset();
        for (auto& thread : FThreads)
            thread.join();
    }

    void Start(std::uint16_t APort)
    {
        FListener.Open(APort);
        FListener.Start();
        for (unsigned i = 0, n = IoThreadCount(); i < n; ++i)
            FThreads.emplace_back([this] { RunIo(); });
    }

    std::uint16_t Port() const { return FListener.Port(); }

private:
    void RunIo()
    {
        for (;;) {
            try {
                FIo.run();
                return;
            } catch (...) {
                // Connections catch their own failures; anything else must not stop serving.
            }
        }
    }

    void OnAccept(asio::ip::tcp::socket APeer)
    {
        asio::error_code ec;
        const auto peer = APeer.remote_endpoint(ec);
        if (ec)
            return; // gone before it could be served
        if (!FAdmission.Get()->Allows(peer.address())) {
            APeer.close(ec);
            PostLog("Client refused: " + peer.address().to_string());
            return;
        }
        auto connection = std::make_shared<TSocksConnection>(std::move(APeer), peer, FEnv);
        if (FConnections.Add(connection))
            connection->Start();
    }

    TAdmissionSlot& FAdmission;
    THostResolver FResolver;
    TSocksConnectionList FConnections;
    TSocksConnectionEnv FEnv;
    asio::io_context FIo;
    asio::executor_work_guard<asio::io_context::executor_type> FWork = asio::make_work_guard(FIo);
    TSocksListener FListener;
    std::vector<std::thread> FThreads;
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
