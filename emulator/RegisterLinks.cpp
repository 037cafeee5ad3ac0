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

} // namespace

TRegisterLinks::TRegisterLinks(asio::io_context& AIo, TRegisterModel& AModel, TCommandProcessor& AProcessor,
                               TLinkOptions AOptions)
    : FIo(AIo), FModel(AModel), FOptions(std::move(AOptions)),
      FTcp(AIo, AProcessor, AModel, [this](ILinkSession& AAnswering) { BeginReboot(&AAnswering); }),
      FRebootTimer(AIo), FUpdateTimer(AIo)
{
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
        throw std::runtime_error("cannot listen on " + point.address().to_string() + ":" + std::to_string(point.port()));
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
            std::fprintf(stderr, "kkt-emulator: no USB network %s: %s\n", std::string(NetworkKindName(link.Kind)).c_str(),
                         e.what());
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
    for (const auto& link : FModel.ActiveLinks()) {
        const bool usb = IsUsbNetwork(link.Kind);
        if (usb && !FUsb)
            continue;
        TListenPoint point{asio::ip::tcp::endpoint(asio::ip::address_v4(link.Address), link.Port),
                           usb ? FUsb->RegisterNetns() : nullptr};
        const bool known = std::any_of(wanted.begin(), wanted.end(), [&](const auto& AWanted) { return AWanted.first == point; });
        if (!known)
            wanted.emplace_back(std::move(point), link);
    }

    std::vector<TListenPoint> points;
    for (const auto& entry : wanted)
        points.push_back(entry.first);
    const auto bound = FTcp.ListenOn(points);
    AdoptFactoryPorts(FModel, wanted, bound);

    std::vector<std::pair<TListenPoint, TActiveLink>> up;
    FUnbound.clear();
    for (const auto& entry : wanted)
        if (std::find(bound.begin(), bound.end(), entry.first) == bound.end())
            FUnbound.push_back(entry.first);
        else {
            up.push_back(entry);
            if (std::find(FListening.begin(), FListening.end(), entry.first) == FListening.end())
                std::printf("kkt-emulator: %s link on %s:%u\n", std::string(NetworkKindName(entry.second.Kind)).c_str(),
                            entry.first.Endpoint.address().to_string().c_str(),
                            static_cast<unsigned>(entry.first.Endpoint.port()));
        }
    std::fflush(stdout);
    FListening = bound;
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
        const auto address = point.Endpoint.address().is_unspecified() ? FOptions.AnnounceAnyAddress : IPv4Text(link.Address);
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
