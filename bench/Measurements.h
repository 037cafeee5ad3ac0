#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "SocksClient.h"

namespace bench {

// Which way the bulk data of a throughput run flows.
enum class TDirection { drUpload /* client -> target */, drDownload /* target -> client */ };

struct TThroughputLoad {
    int Streams = 1;
    TDirection Direction = TDirection::drUpload;
    // Data flows this long before counting starts, so that slow start and buffer growth are over.
    double WarmupSeconds = 0.25;
    double Seconds = 1.0;
};

// What a run found; the relay's CPU time only when its process was named.
struct TRunResult {
    double PerSecond = 0;
    std::optional<double> CpuMicroseconds; // of the relay's process tree, for the counted part
    std::uint64_t Count = 0;               // bytes or connections counted
};

// Bytes per second arriving at the receiving end, all streams together; ARelayPid: the relay
// process whose CPU time is taken over the same window.
TRunResult MeasureThroughput(const TRoute& ARoute, const TThroughputLoad& ALoad, std::optional<int> ARelayPid);

// Completed connections per second, each: connect, relay handshake, one small request and its
// echo, close. AWorkers threads share ACount connections.
TRunResult MeasureConnectionRate(const TRoute& ARoute, int ACount, int AWorkers, std::optional<int> ARelayPid);

struct TMemorySample {
    std::uint64_t IdleKiB = 0;   // before the connections
    std::uint64_t LoadedKiB = 0; // with all of them open and idle
    std::uint64_t ClosedKiB = 0; // after they have all been closed again
    std::uint64_t LoadedThreads = 0;
};

// Resident memory of the relay process APid before, with and after ACount idle relayed
// connections, each having done its handshake and one small exchange. Raises when the relay
// dropped any of them.
TMemorySample MeasureIdleMemory(const TRoute& ARoute, int APid, int ACount);

// True once a relayed exchange through ARoute works; tries again until ATimeoutMs has passed.
// ALastError: why the last try failed.
bool ProbeRoute(const TRoute& ARoute, int ATimeoutMs, std::string& ALastError);

} // namespace bench
