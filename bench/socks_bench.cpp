// socks_bench: load generator of the relay benchmark (see README.md beside this file).
//
//   socks_bench [options] [--proxy NAME=HOST:PORT[/PID]]...   measure and print the table
//   socks_bench --probe HOST:PORT [--probe-timeout MS]         wait until a relay works
//   socks_bench --free-port                                    print a free loopback TCP port

#include <charconv>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "BenchError.h"
#include "BenchSocket.h"
#include "Measurements.h"
#include "ResultTable.h"

namespace {

using namespace bench;

// One route to measure; a relay given without /PID gets no memory figures and no CPU figures.
struct TRouteUnderTest {
    std::string Name;
    TRoute Route;
    std::optional<int> Pid; // the relay process, for the memory figures
};

// Defaults for every option; ParseOptions replaces only those given and enforces a minimum on each
// number.
struct TOptions {
    std::vector<TRouteUnderTest> Proxies;
    int Rounds = 3;
    double Seconds = 1.0;
    double WarmupSeconds = 0.25;
    int Streams = 8;
    int Connections = 2000;
    int ConnectionWorkers = 4;
    int IdleConnections = 1000;
    std::optional<TEndpoint> Probe;
    int ProbeTimeoutMs = 5000;
    bool FreePort = false;
    // Only the idle-connection figures: for holding many connections at once, where the
    // traffic figures would add nothing but time.
    bool MemoryOnly = false;
    // Only the connection-rate figures: for profiling the connection path.
    bool ConnectionsOnly = false;
};

// The rows follow the order of the list Figures builds, because each value indexes FFigures and
// the table's rows directly.
enum TFigureRow : std::size_t {
    frUpload1,
    frDownload1,
    frUploadN,
    frDownloadN,
    frConnectRate,
    frCpuUpload1,
    frCpuDownload1,
    frCpuUploadN,
    frCpuDownloadN,
    frCpuConnection,
    frRssIdle,
    frRssLoaded,
    frRssDelta,
    frRssPerConnection,
    frRssClosed,
    frThreadsLoaded,
};

constexpr const char* Usage =
    "usage: socks_bench [--proxy NAME=HOST:PORT[/PID]]... [--rounds N] [--seconds S] [--warmup S]\n"
    "                   [--streams N] [--connections N] [--conn-workers N] [--idle N] [--memory-only]\n"
    "                   [--connections-only]\n"
    "       socks_bench --probe HOST:PORT [--probe-timeout MS]\n"
    "       socks_bench --free-port\n";

// The whole text must parse and reach AMinimum: "12x" fails on its trailing text, and "0" for
// --rounds fails the minimum of 1.
template <typename T>
T ParseNumber(const std::string& AOption, const std::string& AText, T AMinimum)
{
    T value{};
    const auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (ec != std::errc() || end != AText.data() + AText.size() || value < AMinimum)
        throw EBenchError(fmt::format("{}: not a number of at least {}: \"{}\"", AOption, AMinimum, AText));
    return value;
}

// NAME=HOST:PORT[/PID]
TRouteUnderTest ParseProxy(const std::string& AText)
{
    const auto equals = AText.find('=');
    if (equals == std::string::npos || equals == 0)
        throw EBenchError(fmt::format("--proxy: expected NAME=HOST:PORT[/PID], got \"{}\"", AText));
    TRouteUnderTest result;
    result.Name = AText.substr(0, equals);
    std::string address = AText.substr(equals + 1);
    if (const auto slash = address.find('/'); slash != std::string::npos) {
        result.Pid = ParseNumber<int>("--proxy", address.substr(slash + 1), 1);
        address.resize(slash);
    }
    result.Route.Proxy = ParseEndpoint(address);
    return result;
}

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--free-port") {
            options.FreePort = true;
            continue;
        }
        if (option == "--memory-only") {
            options.MemoryOnly = true;
            continue;
        }
        if (option == "--connections-only") {
            options.ConnectionsOnly = true;
            continue;
        }
        // Flags without a value are matched above; every other word, even an unknown one, takes
        // the next argument first, so an unknown last word is reported as missing its value.
        if (i + 1 >= argc)
            throw EBenchError(fmt::format("{}: value missing\n{}", option, Usage));
        const std::string value = argv[++i];
        if (option == "--proxy")
            options.Proxies.push_back(ParseProxy(value));
        else if (option == "--rounds")
            options.Rounds = ParseNumber<int>(option, value, 1);
        else if (option == "--seconds")
            options.Seconds = ParseNumber<double>(option, value, 0.1);
        else if (option == "--warmup")
            options.WarmupSeconds = ParseNumber<double>(option, value, 0.0);
        else if (option == "--streams")
            options.Streams = ParseNumber<int>(option, value, 1);
        else if (option == "--connections")
            options.Connections = ParseNumber<int>(option, value, 1);
        else if (option == "--conn-workers")
            options.ConnectionWorkers = ParseNumber<int>(option, value, 1);
        else if (option == "--idle")
            options.IdleConnections = ParseNumber<int>(option, value, 1);
        else if (option == "--probe")
            options.Probe = ParseEndpoint(value);
        else if (option == "--probe-timeout")
            options.ProbeTimeoutMs = ParseNumber<int>(option, value, 1);
        else
            throw EBenchError(fmt::format("unknown option {}\n{}", option, Usage));
    }
    return options;
}

// Binds a loopback listener only to learn a port the system hands out, and prints that port.
int PrintFreePort()
{
    TFileDescriptor probe = ListenLoopback();
    fmt::print("{}\n", LocalPort(probe.Get()));
    return 0;
}

// ProbeRoute fills lastError when no relay answers within ATimeoutMs; the exit code is then 1,
// otherwise 0.
int Probe(const TEndpoint& AProxy, int ATimeoutMs)
{
    std::string lastError;
    if (ProbeRoute(TRoute{AProxy}, ATimeoutMs, lastError))
        return 0;
    fmt::print(stderr, "socks_bench: no working relay at {} after {} ms: {}\n", AProxy.Text(), ATimeoutMs, lastError);
    return 1;
}

// Titles carry the chosen counts, and the last field of each entry is the number of decimals Keep
// prints for that row.
std::vector<TFigure> Figures(const TOptions& AOptions)
{
    const std::string streams = fmt::format("{} streams", AOptions.Streams);
    const std::string idle = fmt::format("{} idle conns", AOptions.IdleConnections);
    return {
        {"1 stream, client -> target", "MiB/s", 0},
        {"1 stream, target -> client", "MiB/s", 0},
        {streams + ", client -> target", "MiB/s", 0},
        {streams + ", target -> client", "MiB/s", 0},
        {fmt::format("new connections ({})", AOptions.Connections), "conn/s", 0},
        {"relay CPU, 1 stream, client -> target", "ms/GiB", 0},
        {"relay CPU, 1 stream, target -> client", "ms/GiB", 0},
        {"relay CPU, " + streams + ", client -> target", "ms/GiB", 0},
        {"relay CPU, " + streams + ", target -> client", "ms/GiB", 0},
        {"relay CPU per new connection", "us/conn", 1},
        {"RSS, idle relay", "MiB", 1},
        {"RSS, " + idle, "MiB", 1},
        {"RSS delta, " + idle, "MiB", 1},
        {"RSS delta per connection", "KiB", 1},
        {"RSS, after they closed", "MiB", 1},
        {"threads, " + idle, "", 0},
    };
}

class TBenchmark {
public:
    // FOptions is a reference, so the options must outlive the benchmark; FTable receives the
    // route names in the order FRoutes is filled here, with direct as route 0.
    explicit TBenchmark(const TOptions& AOptions)
        : FOptions(AOptions), FFigures(Figures(AOptions)), FTable(FFigures, RouteNames(AOptions))
    {
        FRoutes.push_back({"direct", TRoute{}, std::nullopt});
        for (const TRouteUnderTest& proxy : AOptions.Proxies)
            FRoutes.push_back(proxy);
    }

    int Run()
    {
        fmt::print(
            "socks_bench: loopback; {} round(s), medians shown (ratios: of each round's ratio); throughput counted "
            "for {} s after {} s warm-up; {} connection(s) over {} worker(s); memory with {} idle connection(s)\n\n",
            FOptions.Rounds, FOptions.Seconds, FOptions.WarmupSeconds, FOptions.Connections, FOptions.ConnectionWorkers,
            FOptions.IdleConnections);
        // The header goes to stdout and progress lines to stderr, so flushing here keeps the
        // header ahead of them on a shared terminal.
        std::fflush(stdout);
        // --connections-only skips every memory round and --memory-only every traffic round; with
        // neither flag, all memory rounds run before the first traffic round.
        for (int round = 0; round < FOptions.Rounds && !FOptions.ConnectionsOnly; ++round)
            RunMemoryRound(round);
        for (int round = 0; round < FOptions.Rounds && !FOptions.MemoryOnly; ++round)
            RunTrafficRound(round);
        fmt::print("{}", FTable.Render(Ratios()));
        // The table is printed even when a measurement failed, but the exit code is then 1.
        return FTable.AnyFailure() ? 1 : 0;
    }

private:
    static std::vector<std::string> RouteNames(const TOptions& AOptions)
    {
        std::vector<std::string> names{"direct"};
        for (const TRouteUnderTest& proxy : AOptions.Proxies)
            names.push_back(proxy.Name);
        return names;
    }

    // The first relay against each other relay, then every relay against the direct connection.
    std::vector<std::pair<std::size_t, std::size_t>> Ratios() const
    {
        // With routes direct, A, B and C this gives (A,B), (A,C), (A,direct), (B,direct) and
        // (C,direct); with a single relay it gives only (A,direct).
        std::vector<std::pair<std::size_t, std::size_t>> ratios;
        for (std::size_t other = 2; other < FRoutes.size(); ++other)
            ratios.emplace_back(1, other);
        for (std::size_t route = 1; route < FRoutes.size(); ++route)
            ratios.emplace_back(route, 0);
        return ratios;
    }

    // Each round takes the routes in another order, so that none is always measured first.
    void RunTrafficRound(int ARound)
    {
        // Rotates by the round number: with three routes, round 0 measures 0,1,2, round 1 measures
        // 1,2,0 and round 2 measures 2,0,1.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < FRoutes.size(); ++i)
            order.push_back((i + static_cast<std::size_t>(ARound)) % FRoutes.size());

        const std::pair<TFigureRow, TThroughputLoad> throughputs[] = {
            {frUpload1, {1, TDirection::drUpload, FOptions.WarmupSeconds, FOptions.Seconds}},
            {frDownload1, {1, TDirection::drDownload, FOptions.WarmupSeconds, FOptions.Seconds}},
            {frUploadN, {FOptions.Streams, TDirection::drUpload, FOptions.WarmupSeconds, FOptions.Seconds}},
            {frDownloadN, {FOptions.Streams, TDirection::drDownload, FOptions.WarmupSeconds, FOptions.Seconds}},
        };
        constexpr double MiB = 1024.0 * 1024.0;
        constexpr double GiB = 1024.0 * MiB;
        constexpr double MicrosecondsPerMillisecond = 1000.0;
        // Named copies: clang 14 cannot capture a structured binding in a lambda.
        for (const auto& throughput : throughputs) {
            // --connections-only drops every throughput figure but still measures the connection
            // rate below.
            if (FOptions.ConnectionsOnly)
                break;
            const auto figure = throughput.first;
            const auto& load = throughput.second;
            for (const std::size_t route : order)
                Measure(ARound, figure, route, [&] {
                    const TRunResult result = MeasureThroughput(FRoutes[route].Route, load, FRoutes[route].Pid);
                    std::string text = Keep(figure, route, result.PerSecond / MiB);
                    // CPU cost is kept only when the relay's CPU time was read and bytes moved;
                    // for example, 500000 µs over 2 GiB gives 500 ms / 2 = 250 ms/GiB.
                    if (result.CpuMicroseconds && result.Count > 0)
                        text += ", CPU " + Keep(CpuRow(figure), route,
                                                *result.CpuMicroseconds / MicrosecondsPerMillisecond /
                                                    (static_cast<double>(result.Count) / GiB));
                    return text;
                });
        }
        for (const std::size_t route : order)
            Measure(ARound, frConnectRate, route, [&] {
                const TRunResult result = MeasureConnectionRate(FRoutes[route].Route, FOptions.Connections,
                                                                FOptions.ConnectionWorkers, FRoutes[route].Pid);
                std::string text = Keep(frConnectRate, route, result.PerSecond);
                // CPU microseconds divided by the connections made give the us/conn row; 2000
                // connections costing 400000 µs give 200 us/conn.
                if (result.CpuMicroseconds)
                    text += ", CPU " +
                            Keep(frCpuConnection, route, *result.CpuMicroseconds / static_cast<double>(result.Count));
                return text;
            });
    }

    // Any row other than the first three falls through to frCpuDownloadN, so this takes only the
    // four throughput rows.
    static TFigureRow CpuRow(TFigureRow AThroughput)
    {
        switch (AThroughput) {
        case frUpload1:
            return frCpuUpload1;
        case frDownload1:
            return frCpuDownload1;
        case frUploadN:
            return frCpuUploadN;
        default:
            return frCpuDownloadN;
        }
    }

    // Memory comes first, while the relays are still fresh: the idle figure is read before any
    // connection has been relayed (but the start-up probe), since a process seldom gives memory
    // back once it has used it. Every round's delta is against that first reading.
    void RunMemoryRound(int ARound)
    {
        // The direct route never has a Pid and is never sampled here.
        for (std::size_t route = 0; route < FRoutes.size(); ++route) {
            if (!FRoutes[route].Pid)
                continue;
            Measure(ARound, frRssLoaded, route, [&] {
                const TMemorySample sample =
                    MeasureIdleMemory(FRoutes[route].Route, *FRoutes[route].Pid, FOptions.IdleConnections);
                // try_emplace keeps the first idle reading per route, so frRssIdle is stored once
                // and every later delta is taken against that reading.
                auto [first, fresh] = FIdleKiB.try_emplace(route, sample.IdleKiB);
                if (fresh)
                    Keep(frRssIdle, route, static_cast<double>(sample.IdleKiB) / 1024.0);
                // The delta is in KiB: 1000 idle connections adding 51200 KiB give a delta of 50.0
                // MiB and 51.2 KiB per connection.
                const double delta = static_cast<double>(sample.LoadedKiB) - static_cast<double>(first->second);
                const std::string loaded = Keep(frRssLoaded, route, static_cast<double>(sample.LoadedKiB) / 1024.0);
                Keep(frRssDelta, route, delta / 1024.0);
                const std::string each = Keep(frRssPerConnection, route, delta / FOptions.IdleConnections);
                const std::string closed = Keep(frRssClosed, route, static_cast<double>(sample.ClosedKiB) / 1024.0);
                Keep(frThreadsLoaded, route, static_cast<double>(sample.LoadedThreads));
                return fmt::format("{:.1f} MiB idle at first, {} loaded ({} per connection, {} threads), {} after "
                                   "closing",
                                   static_cast<double>(first->second) / 1024.0, loaded, each, sample.LoadedThreads,
                                   closed);
            });
        }
    }

    // Stores one sample; returns it as text with its unit.
    std::string Keep(TFigureRow AFigure, std::size_t ARoute, double AValue)
    {
        // FRound was set by Measure just before this measurement started, so the sample lands in
        // its own round.
        FTable.Add(AFigure, ARoute, FRound, AValue);
        // The precision comes from the figure, so 12.345 prints as "12 MiB/s" with 0 decimals or
        // as "12.3 MiB" with 1.
        return fmt::format("{:.{}f} {}", AValue, FFigures[AFigure].Decimals, FFigures[AFigure].Unit);
    }

    // Runs one measurement, which returns what it found as text for the progress line; a failure
    // is reported and counted, and the benchmark goes on.
    void Measure(int ARound, TFigureRow AFigure, std::size_t ARoute, const std::function<std::string()>& AMeasurement)
    {
        const std::string what = fmt::format("round {}/{}  {:<12} {}", ARound + 1, FOptions.Rounds,
                                             FRoutes[ARoute].Name, FFigures[AFigure].Title);
        FRound = ARound;
        // An exception counts as a failure of this figure and route only; the remaining
        // measurements still run.
        try {
            const std::string found = AMeasurement();
            fmt::print(stderr, "{}: {}\n", what, found);
        } catch (const std::exception& e) {
            FTable.AddFailure(AFigure, ARoute);
            fmt::print(stderr, "{}: FAILED: {}\n", what, e.what());
        }
    }

    const TOptions& FOptions;
    std::vector<TFigure> FFigures;
    TResultTable FTable;
    std::vector<TRouteUnderTest> FRoutes;
    // The round of the measurement running, for the samples it keeps.
    int FRound = 0;
    // The first resident-memory reading of each relay, by route.
    std::map<std::size_t, std::uint64_t> FIdleKiB;
};

} // namespace

int main(int argc, char** argv)
{
    try {
        const TOptions options = ParseOptions(argc, argv);
        // --free-port is handled before the descriptor limit is raised and ignores every other
        // option.
        if (options.FreePort)
            return PrintFreePort();
        RaiseDescriptorLimit();
        if (options.Probe)
            return Probe(*options.Probe, options.ProbeTimeoutMs);
        TBenchmark benchmark(options);
        return benchmark.Run();
    } catch (const std::exception& e) {
        fmt::print(stderr, "socks_bench: {}\n", e.what());
        // Exit code 2 covers bad options and any escaping error, as distinct from 1 for a failed
        // probe or failed measurements.
        return 2;
    }
}
