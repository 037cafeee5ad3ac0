#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "Announcer.h"
#include "CommandProcessor.h"
#include "RegisterModel.h"
#include "TcpServer.h"
#include "UsbNetwork.h"

// The register's network links through its restarts. At every start it brings up what its
// tables selected (RegisterModel's plan): the USB network, TCP listeners on the address and port
// of each link as soon as the link is up (a Wi-Fi client only once it has joined and has its
// address; a listener on 0.0.0.0 serves every link on its port), and an announcer per link. A
// link that cannot be listened on is retried and its row's address state stays 0. A restart
// drops every link at once and brings the new ones up when the reboot time is over.
namespace kktemu {

struct TLinkOptions {
    std::optional<asio::ip::udp::endpoint> AnnounceTo; // empty: no announcements
    std::uint32_t AnnounceIntervalMs = 1000;
    std::string AnnounceAnyAddress = "127.0.0.1"; // announced for a link on 0.0.0.0
    TUsbNetworkOptions Usb;
};

class TRegisterLinks {
public:
    TRegisterLinks(asio::io_context& AIo, TRegisterModel& AModel, TCommandProcessor& AProcessor, TLinkOptions AOptions);
    ~TRegisterLinks();
    TRegisterLinks(const TRegisterLinks&) = delete;
    TRegisterLinks& operator=(const TRegisterLinks&) = delete;

    // The register's first start; throws std::runtime_error when it cannot listen where its
    // factory tables say (later starts keep trying instead, as a register would).
    void Start();
    // Drops every link and the USB network.
    void Stop();
    // The register restarts; AAnswering, the TCP link that carried RebootKKT, if any, still
    // sends its answer.
    void BeginReboot(ILinkSession* AAnswering);

    // Where the register listens now (one listener on 0.0.0.0 serves every link on its port).
    const std::vector<TListenPoint>& Listening() const { return FListening; }

private:
    struct TAnnounced {
        TListenPoint Point;
        std::string Address;
        std::shared_ptr<TAnnouncer> Announcer;
    };

    void Boot();
    void Update();
    void Announce(const std::vector<std::pair<TListenPoint, TActiveLink>>& ALinks);
    void WaitForRebootEnd();
    void UpdateAfter(std::uint32_t AMilliseconds);

    asio::io_context& FIo;
    TRegisterModel& FModel;
    TLinkOptions FOptions;
    TTcpServer FTcp;
    std::unique_ptr<TUsbNetwork> FUsb;
    std::vector<TListenPoint> FListening;
    std::vector<TListenPoint> FServed;  // the links listened on, each by its own address
    std::vector<TListenPoint> FUnbound; // wanted, but could not be bound
    std::vector<TAnnounced> FAnnouncers;
    asio::steady_timer FRebootTimer;
    asio::steady_timer FUpdateTimer;
    bool FStopped = false;
};

} // namespace kktemu
