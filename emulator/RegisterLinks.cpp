#include "RegisterLinks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "platform/Clock.h"

namespace kktemu {

namespace {

// While a link may still come up, how often the register looks again.
constexpr std::uint32_t PendingPollMs = 50;
// After a listener could not be bound, when the register tries again.
constexpr std::uint32_t BindRetryMs = 500;

// A factory port of 0 is the one its listener got; the register keeps it.
void AdoptFactoryPorts(TRegisterModel& AModel, std::vector<std::pair<TListenPoint, TActiveLink>>& AWanted,
                       const std::vector<TListenPoint>& ABound)
{
    for (auto& [point, link] : AWanted) {
        if (point.Endpoint.port() != 0)
            continue;
        const auto got = std::find_if(ABound.begin(), ABound.end(), [&wanted = point](const TListenPoint& AListening) {
            return AListening.Netns == wanted.Netns && AListening.Endpoint.address() == wanted.Endpoint.address();
        });
        if (got == ABound.end())
            continue;
        AModel.AdoptPort(got->Endpoint.port());
        point.Endpoint.port(got->Endpoint.port());
        link.Port = got->Endpoint.port();
    }
}

// The listener that serves a link. On Linux a listener on 0.0.0.0 takes every connection to its
// port in its namespace, and while it listens no single address of that namespace can be bound
// to the same port: SO_REUSEADDR does not allow it beside a listening socket, and SO_REUSEPORT
// would, but would also let a second register take the port unnoticed. So a link that shares
// its namespace and port with a link on 0.0.0.0 is served by that link's listener. (A port of 0
// is not known yet, so it is shared with no one.)
TListenPoint ListenerFor(const TListenPoint& APoint, const std::vector<std::pair<TListenPoint, TActiveLink>>& ALinks)
{
    if (APoint.Endpoint.port() == 0)
        return APoint;
    for (const auto& [other, link] : ALinks)
        if (other.Netns == APoint.Netns && other.Endpoint.port() == APoint.Endpoint.port() &&
            other.Endpoint.address().is_unspecified())
            return other;
    return APoint;
}

} // namespace

TRegisterLinks::TRegisterLinks(asio::io_context& AIo, TRegisterModel& AModel, TCommandProcessor& AProcessor,
                               TLinkOptions AOptions)
    : FIo(AIo),
      FModel(AModel),
      FOptions(std::move(AOptions)),
      FTcp(AIo, AProcessor, AModel, [this](ILinkSession& AAnswering) { BeginReboot(&AAnswering); }),
      FRebootTimer(AIo),
      FUpdateTimer(AIo)
{
    FModel.WaitForListeners();
}

TRegisterLinks::~TRegisterLinks()
{
    // A timer's cancel may throw; a destructor has no one to tell, and the links are closed by
    // then or go with the process.
    try {
        Stop();
    } catch (const std::exception&) {
    }
}

void TRegisterLinks::Start()
{
    FStopped = false;
    Boot();
    if (!FUnbound.empty()) {
        const auto& point = FUnbound.front().Endpoint;
        throw std::runtime_error("cannot listen on " + point.address().to_string() + ":" +
                                 std::to_string(point.port()));
    }
}

void TRegisterLinks::Stop()
{
    FStopped = true;
    FRebootTimer.cancel();
    FUpdateTimer.cancel();
    FTcp.CloseAll();
    for (auto& announced : FAnnouncers)
        announced.Announcer->Stop();
    FAnnouncers.clear();
    FListening.clear();
    FServed.clear();
    FUsb.reset();
}

void TRegisterLinks::BeginReboot(ILinkSession* AAnswering)
{
    FUpdateTimer.cancel();
    FTcp.CloseAll(AAnswering);
    for (auto& announced : FAnnouncers)
        announced.Announcer->Stop();
    FAnnouncers.clear();
    FListening.clear();
    FServed.clear();
    std::printf("kkt-emulator: restarting\n");
    std::fflush(stdout);
    WaitForRebootEnd();
}

void TRegisterLinks::WaitForRebootEnd()
{
    const auto now = platform::Clock().NowMs();
    const auto ends = FModel.RebootEndsMs();
    FRebootTimer.expires_after(std::chrono::milliseconds(ends > now ? ends - now : 1));
    FRebootTimer.async_wait([this](const asio::error_code& AError) {
        if (AError || FStopped)
            return;
        if (FModel.Rebooting())
            WaitForRebootEnd();
        else
            Boot();
    });
}

void TRegisterLinks::Boot()
{
    // The USB device goes away with the register and comes back as its new tables say.
    FUsb.reset();
    const auto& plan = FModel.Plan();
    if (!plan.NetworkEnabled || plan.Links.empty())
        std::printf("kkt-emulator: started without network\n");
    for (const auto& link : plan.Links) {
        if (!IsUsbNetwork(link.Kind))
            continue;
        try {
            FUsb = std::make_unique<TUsbNetwork>(FOptions.Usb, link.Kind, link.Address, PrefixLength(link.Mask));
            std::printf("kkt-emulator: USB network %s: the PC's adapter %s \"%s\", the register at %s/%d\n",
                        std::string(NetworkKindName(link.Kind)).c_str(), FUsb->PcInterface().c_str(),
                        UsbAdapterAlias(link.Kind).c_str(), IPv4Text(link.Address).c_str(), PrefixLength(link.Mask));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kkt-emulator: no USB network %s: %s\n",
                         std::string(NetworkKindName(link.Kind)).c_str(), e.what());
        }
    }
    std::fflush(stdout);
    Update();
}

void TRegisterLinks::Update()
{
    if (FStopped || FModel.Rebooting())
        return;
    std::vector<std::pair<TListenPoint, TActiveLink>> wanted;
    std::vector<TNetworkKind> notListening;
    for (const auto& link : FModel.ActiveLinks()) {
        const bool usb = IsUsbNetwork(link.Kind);
        if (usb && !FUsb) {
            notListening.push_back(link.Kind);
            continue;
        }
        TListenPoint point{asio::ip::tcp::endpoint(asio::ip::address_v4(link.Address), link.Port),
                           usb ? FUsb->RegisterNetns() : nullptr};
        wanted.emplace_back(std::move(point), link);
    }

    std::vector<TListenPoint> listeners;
    for (const auto& [point, link] : wanted) {
        const auto listener = ListenerFor(point, wanted);
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back(listener);
    }
    const auto bound = FTcp.ListenOn(listeners);

    AdoptFactoryPorts(FModel, wanted, bound);

    // Two links on one address and port share a listener and are announced once.
    std::vector<std::pair<TListenPoint, TActiveLink>> up;
    std::vector<TListenPoint> upPoints;
    std::vector<TNetworkKind> listened;
    FUnbound.clear();
    for (const auto& entry : wanted) {
        const auto& point = entry.first;
        const auto listener = ListenerFor(point, wanted);
        const bool isBound = std::find(bound.begin(), bound.end(), listener) != bound.end();
        if (isBound)
            listened.push_back(entry.second.Kind);
        if (std::find(upPoints.begin(), upPoints.end(), point) != upPoints.end())
            continue;
        if (!isBound) {
            if (std::find(FUnbound.begin(), FUnbound.end(), listener) == FUnbound.end())
                FUnbound.push_back(listener);
            notListening.push_back(entry.second.Kind);
            continue;
        }
        upPoints.push_back(point);
        up.push_back(entry);
        if (std::find(FServed.begin(), FServed.end(), point) == FServed.end())
            std::printf("kkt-emulator: %s link on %s:%u\n", std::string(NetworkKindName(entry.second.Kind)).c_str(),
                        point.Endpoint.address().to_string().c_str(), static_cast<unsigned>(point.Endpoint.port()));
    }
    std::fflush(stdout);
    FListening = bound;
    FServed = std::move(upPoints);
    // Only now, with the listeners there, do the register's fields say that it listens.
    FModel.SetListening(std::move(listened), std::move(notListening));
    Announce(up);

    if (!FUnbound.empty())
        UpdateAfter(BindRetryMs);
    else if (FModel.LinksPending())
        UpdateAfter(PendingPollMs);
}

void TRegisterLinks::Announce(const std::vector<std::pair<TListenPoint, TActiveLink>>& ALinks)
{
    if (!FOptions.AnnounceTo)
        return;
    std::vector<TAnnounced> next;
    for (const auto& entry : ALinks) {
        const auto& point = entry.first;
        const auto& link = entry.second;
        const auto address =
            point.Endpoint.address().is_unspecified() ? FOptions.AnnounceAnyAddress : IPv4Text(link.Address);
        auto same = std::find_if(FAnnouncers.begin(), FAnnouncers.end(), [&](const TAnnounced& AAnnounced) {
            return AAnnounced.Point == point && AAnnounced.Address == address;
        });
        if (same != FAnnouncers.end()) {
            next.push_back(std::move(*same));
            FAnnouncers.erase(same);
            continue;
        }
        auto announcer = std::make_shared<TAnnouncer>(FIo, FModel, *FOptions.AnnounceTo, FOptions.AnnounceIntervalMs,
                                                      address, point.Endpoint.port(), point.Netns);
        try {
            announcer->Start();
            next.push_back(TAnnounced{point, address, std::move(announcer)});
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "kkt-emulator: cannot announce %s: %s\n", address.c_str(), e.what());
        }
    }
    for (auto& gone : FAnnouncers)
        gone.Announcer->Stop();
    FAnnouncers = std::move(next);
}

void TRegisterLinks::UpdateAfter(std::uint32_t AMilliseconds)
{
    FUpdateTimer.expires_after(std::chrono::milliseconds(AMilliseconds));
    FUpdateTimer.async_wait([this](const asio::error_code& AError) {
        if (!AError)
            Update();
    });
}

} // namespace kktemu
