/*
 * Drives the benchmark runs against a route: bulk throughput over several streams, the rate of
 * short relayed connections, the relay's memory with many idle connections, and a readiness probe.
 * Each run starts its own target server, opens connections with OpenRoute and, when a relay pid is
 * given, brackets the counted window with CpuNow and CpuSince. Worker threads report their first
 * failure through TFirstError, which the calling thread raises only after all workers have been
 * joined, so no thread is left running when a run fails.
 */
#include "Measurements.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "BenchError.h"
#include "ProcessStatus.h"
#include "TargetServers.h"

namespace bench {

namespace {

using TSteady = std::chrono::steady_clock;

// No single step of a healthy relay on loopback takes anywhere near this long.
constexpr int StepTimeoutMs = 5000;
// Buffer handed to each send or recv call of a throughput stream.
constexpr std::size_t StreamBufferSize = 256 * 1024;
// The relay finishes tearing down (or setting up) connections before memory is read.
constexpr auto SettleTime = std::chrono::milliseconds(400);

double SecondsSince(TSteady::time_point AStart)
{
    return std::chrono::duration<double>(TSteady::now() - AStart).count();
}

// Remembers the first failure of any worker thread, to raise it on the caller's thread.
class TFirstError {
public:
    // Only the first message is kept; FFailed is atomic so that workers can poll Failed() without
    // taking the lock.
    void Keep(const std::exception& AError)
    {
        std::lock_guard lock(FLock);
        if (FMessage.empty())
            FMessage = AError.what();
        FFailed.store(true);
    }
    bool Failed() const { return FFailed.load(); }
    void RaiseIfAny() const
    {
        if (FFailed.load())
            throw EBenchError(FMessage);
    }

private:
    std::mutex FLock;
    std::string FMessage;
    std::atomic<bool> FFailed{false};
};

// The small request of the connection tests and its echo.
void Exchange(int AFd)
{
    std::array<char, 32> request{};
    // Copies exactly the 32 characters of the text, without its terminating zero, so request and
    // echo compare byte for byte.
    std::memcpy(request.data(), "socks_bench small exchange 12345", request.size());
    SendAll(AFd, request.data(), request.size());
    std::array<char, 32> answer{};
    RecvExact(AFd, answer.data(), answer.size());
    if (answer != request)
        throw EBenchError("the echo differs from the request");
}

} // namespace

std::optional<std::uint64_t> CpuNow(std::optional<int> APid)
{
    if (!APid)
        return std::nullopt;
    // Without a relay pid there is no CPU figure, and CpuSince then also yields nothing.
    return TreeCpuMicroseconds(*APid);
}

std::optional<double> CpuSince(std::optional<std::uint64_t> AStart, std::optional<int> APid)
{
    if (!AStart)
        return std::nullopt;
    // AStart is only set when CpuNow had a pid, so dereferencing APid here follows from that
    // pairing.
    return static_cast<double>(TreeCpuMicroseconds(*APid)) - static_cast<double>(*AStart);
}

TRunResult MeasureThroughput(const TRoute& ARoute, const TThroughputLoad& ALoad, std::optional<int> ARelayPid)
{
    TStreamServer server;
    const bool upload = ALoad.Direction == TDirection::drUpload;
    // A single role byte sent first on each stream tells the target whether to swallow data
    // (upload) or pour it out (download).
    const char role = upload ? TStreamServer::RoleSink : TStreamServer::RoleSource;
    std::vector<TFileDescriptor> streams;
    for (int i = 0; i < ALoad.Streams; ++i) {
        streams.push_back(OpenRoute(ARoute, server.Endpoint(), false, StepTimeoutMs));
        SendAll(streams.back().Get(), &role, 1);
    }

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> downloaded{0};
    TFirstError error;
    std::vector<std::thread> workers;
    for (const TFileDescriptor& stream : streams) {
        // Each worker owns one stream's descriptor and loops until stop; download bytes are summed
        // here, upload bytes are counted by the server's sink.
        workers.emplace_back([&, fd = stream.Get()] {
            auto buffer = std::make_unique<char[]>(StreamBufferSize);
            std::memset(buffer.get(), 0x5A, StreamBufferSize);
            while (!stop.load(std::memory_order_relaxed)) {
                const ssize_t done = upload ? ::send(fd, buffer.get(), StreamBufferSize, MSG_NOSIGNAL)
                                            : ::recv(fd, buffer.get(), StreamBufferSize, 0);
                if (done > 0) {
                    if (!upload)
                        downloaded.fetch_add(static_cast<std::uint64_t>(done), std::memory_order_relaxed);
                    continue;
                }
                // A failure after stop was set comes from the shutdown below and is not an error;
                // before it, a zero return or errno ends the run.
                if (done < 0 && errno == EINTR)
                    continue;
                if (!stop.load())
                    error.Keep(EBenchError(done == 0 ? std::string("the relay closed a stream")
                                                     : fmt::format("stream: {}", std::strerror(errno))));
                return;
            }
        });
    }
    const auto counted = [&] { return upload ? server.BytesReceived() : downloaded.load(); };

    std::this_thread::sleep_for(std::chrono::duration<double>(ALoad.WarmupSeconds));
    // Counting starts only after the warm-up, so the figure is (endBytes - startBytes) / elapsed,
    // e.g. 1.5e9 bytes over 1.0 s gives 1.5e9 bytes per second.
    const std::uint64_t startBytes = counted();
    const auto start = TSteady::now();
    const auto cpuStart = CpuNow(ARelayPid);
    std::this_thread::sleep_for(std::chrono::duration<double>(ALoad.Seconds));
    const std::uint64_t endBytes = counted();
    const double elapsed = SecondsSince(start);
    const auto cpu = CpuSince(cpuStart, ARelayPid);

    stop.store(true);
    // Shutdown wakes any worker blocked in send or recv, so the joins that follow cannot wait out
    // a step time-out.
    for (const TFileDescriptor& stream : streams)
        ::shutdown(stream.Get(), SHUT_RDWR);
    for (std::thread& worker : workers)
        worker.join();
    server.Stop();
    error.RaiseIfAny();
    return {static_cast<double>(endBytes - startBytes) / elapsed, cpu, endBytes - startBytes};
}

TRunResult MeasureConnectionRate(const TRoute& ARoute, int ACount, int AWorkers, std::optional<int> ARelayPid)
{
    TEchoServer server;
    std::atomic<int> next{0};
    TFirstError error;
    const auto start = TSteady::now();
    const auto cpuStart = CpuNow(ARelayPid);
    std::vector<std::thread> workers;
    for (int i = 0; i < AWorkers; ++i) {
        workers.emplace_back([&] {
            try {
                // fetch_add hands out indices across all workers, so exactly ACount connections
                // are attempted in total, e.g. 1000 over 8 workers, unless a failure stops them
                // early.
                while (!error.Failed() && next.fetch_add(1) < ACount) {
                    TFileDescriptor connection = OpenRoute(ARoute, server.Endpoint(), true, StepTimeoutMs);
                    Exchange(connection.Get());
                }
            } catch (const std::exception& e) {
                error.Keep(e);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Elapsed time is taken before the 100 ms pause, so only the CPU figure includes the relay's
    // final teardown.
    const double elapsed = SecondsSince(start);
    // The relay's last connections end a moment after the client's do.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto cpu = CpuSince(cpuStart, ARelayPid);
    error.RaiseIfAny();
    return {ACount / elapsed, cpu, static_cast<std::uint64_t>(ACount)};
}

TMemorySample MeasureIdleMemory(const TRoute& ARoute, int APid, int ACount)
{
    TEchoServer server;
    // The target server is started and given time to settle before the idle figure is read.
    std::this_thread::sleep_for(SettleTime);
    TMemorySample sample;
    sample.IdleKiB = ResidentKiB(APid);

    std::vector<TFileDescriptor> connections;
    connections.reserve(static_cast<std::size_t>(ACount));
    for (int i = 0; i < ACount; ++i) {
        // Each connection completes a handshake and one echo so that the relay holds a fully
        // set-up connection, not a half-open one.
        connections.push_back(OpenRoute(ARoute, server.Endpoint(), true, StepTimeoutMs));
        Exchange(connections.back().Get());
    }
    std::this_thread::sleep_for(SettleTime);
    sample.LoadedKiB = ResidentKiB(APid);
    sample.LoadedThreads = ThreadCount(APid);

    // An idle connection has nothing to read; anything readable is an end the relay caused.
    std::vector<pollfd> polled;
    for (const TFileDescriptor& connection : connections)
        polled.push_back({connection.Get(), POLLIN, 0});
    // A zero time-out makes this a snapshot: it counts connections that are already readable or in
    // error, without waiting.
    const int ended = ::poll(polled.data(), polled.size(), 0);
    if (ended < 0)
        RaiseSystemError("poll");
    if (ended > 0)
        throw EBenchError(fmt::format("the relay ended {} of {} idle connections", ended, ACount));

    // ClosedKiB is read after the descriptors are released and the relay has had SettleTime to
    // tear down.
    connections.clear();
    std::this_thread::sleep_for(SettleTime);
    sample.ClosedKiB = ResidentKiB(APid);
    return sample;
}

bool ProbeRoute(const TRoute& ARoute, int ATimeoutMs, std::string& ALastError)
{
    TEchoServer server;
    const auto start = TSteady::now();
    for (;;) {
        try {
            TFileDescriptor connection =
                OpenRoute(ARoute, server.Endpoint(), true, std::min(StepTimeoutMs, ATimeoutMs));
            Exchange(connection.Get());
            return true;
        } catch (const EBenchError& e) {
            ALastError = e.what();
            // Only EBenchError is retried; other exceptions escape. Tries repeat every 100 ms
            // until ATimeoutMs has passed.
            if (SecondsSince(start) * 1000 >= ATimeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

} // namespace bench
