// The PC's adapters on Linux: route netlink for links and addresses, the ethtool ioctl for an
// adapter's driver. Both go through sockets made by the calling thread, so everything here sees
// that thread's network namespace (sysfs would show the namespace it was mounted in).
#include "engine/NetworkAdapterHelper_linux.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <bit>
#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>

#include "core/OrvaneError.h"
#include "engine/NetworkAdapterHelper.h"
#include "engine/NetworkAdapterPlatform.h"
#include "log/LogFile.h"
#include "platform/FileDescriptor.h"
#include "platform/IPv4Text.h"
#include "platform/Utf8Text.h"

namespace adapterplatform {

namespace {

constexpr std::string_view RndisDriver = "rndis_host";
constexpr std::string_view RndisDescription = "Remote NDIS based Internet Sharing Device";
constexpr std::string_view NcmDriver = "cdc_ncm";
constexpr std::string_view NcmDescription = "UsbNcm Host Device";

constexpr int Ipv4Bits = 32;
// Below this prefix a subnet has a broadcast address of its own.
constexpr int FirstPrefixWithoutBroadcast = 31;
constexpr std::uint8_t ThisNetworkOctet = 0;
constexpr std::uint8_t LoopbackOctet = 127;
constexpr std::uint8_t FirstMulticastOctet = 224;

struct TSocketFree {
    void operator()(nl_sock* ASocket) const { nl_socket_free(ASocket); }
};
struct TCacheFree {
    void operator()(nl_cache* ACache) const { nl_cache_free(ACache); }
};
struct TLinkPut {
    void operator()(rtnl_link* ALink) const { rtnl_link_put(ALink); }
};
struct TAddrPut {
    void operator()(rtnl_addr* AAddr) const { rtnl_addr_put(AAddr); }
};
struct TNlAddrPut {
    void operator()(nl_addr* AAddr) const { nl_addr_put(AAddr); }
};
using TSocketPtr = std::unique_ptr<nl_sock, TSocketFree>;
using TCachePtr = std::unique_ptr<nl_cache, TCacheFree>;
using TLinkPtr = std::unique_ptr<rtnl_link, TLinkPut>;
using TAddrPtr = std::unique_ptr<rtnl_addr, TAddrPut>;
using TNlAddrPtr = std::unique_ptr<nl_addr, TNlAddrPut>;

[[noreturn]] void ThrowNl(const std::string& AWhat, int AError)
{
    throw EOrvaneError(fmt::format("{}: {}", AWhat, nl_geterror(AError)));
}

TSocketPtr ConnectRoute()
{
    TSocketPtr socket(nl_socket_alloc());
    if (!socket)
        ThrowNl("cannot open a route netlink socket", -NLE_NOMEM);
    if (const int rc = nl_connect(socket.get(), NETLINK_ROUTE); rc < 0)
        ThrowNl("cannot open a route netlink socket", rc);
    return socket;
}

TCachePtr LinkCache(nl_sock* ASocket)
{
    nl_cache* cache = nullptr;
    if (const int rc = rtnl_link_alloc_cache(ASocket, AF_UNSPEC, &cache); rc < 0)
        ThrowNl("cannot list the network adapters", rc);
    return TCachePtr(cache);
}

TCachePtr AddressCache(nl_sock* ASocket)
{
    nl_cache* cache = nullptr;
    if (const int rc = rtnl_addr_alloc_cache(ASocket, &cache); rc < 0)
        ThrowNl("cannot list the network addresses", rc);
    return TCachePtr(cache);
}

template <typename TObject, typename TVisit>
void ForEach(nl_cache* ACache, TVisit AVisit)
{
    for (nl_object* object = nl_cache_get_first(ACache); object != nullptr; object = nl_cache_get_next(object))
        AVisit(reinterpret_cast<TObject*>(object));
}

bool IsLoopback(rtnl_link* ALink)
{
    return (rtnl_link_get_flags(ALink) & IFF_LOOPBACK) != 0;
}

// The kernel driver behind an interface, or empty when it has none that ethtool can name.
std::string DriverOf(int AIoctlSocket, const char* AInterface)
{
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::strncpy(request.ifr_name, AInterface, IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (::ioctl(AIoctlSocket, SIOCETHTOOL, &request) != 0)
        return {};
    return std::string(info.driver, strnlen(info.driver, sizeof(info.driver)));
}

struct TLink {
    std::string Name;
    int Index = 0;
    unsigned Flags = 0;
};

// Every link of the namespace under its adapter name.
std::vector<TLink> ListLinks()
{
    const auto socket = ConnectRoute();
    const auto cache = LinkCache(socket.get());
    // Without an ioctl socket adapters are still listed, under their aliases or interface names.
    const platform::TFileDescriptor ioctlSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    std::vector<TLink> links;
    std::vector<TLinuxLink> names;
    ForEach<rtnl_link>(cache.get(), [&](rtnl_link* ALink) {
        const char* interface = rtnl_link_get_name(ALink);
        const char* alias = rtnl_link_get_ifalias(ALink);
        TLinuxLink name{alias ? alias : "", "", interface ? interface : ""};
        if (ioctlSocket.IsValid())
            name.Driver = DriverOf(ioctlSocket.Get(), name.Interface.c_str());
        names.push_back(std::move(name));
        links.push_back({{}, rtnl_link_get_ifindex(ALink), rtnl_link_get_flags(ALink)});
    });
    auto adapterNames = LinuxAdapterNames(names);
    for (std::size_t i = 0; i < links.size(); ++i)
        links[i].Name = std::move(adapterNames[i]);
    return links;
}

using platform::ParseIPv4;
using platform::TIPv4;

std::string IPv4Text(const void* AAddress)
{
    std::array<char, INET_ADDRSTRLEN> text{};
    ::inet_ntop(AF_INET, AAddress, text.data(), text.size());
    return text.data();
}

std::uint32_t ToHostOrder(const TIPv4& AAddress)
{
    return (std::uint32_t{AAddress[0]} << 24) | (std::uint32_t{AAddress[1]} << 16) | (std::uint32_t{AAddress[2]} << 8) |
           std::uint32_t{AAddress[3]};
}

TIPv4 FromHostOrder(std::uint32_t AValue)
{
    return {static_cast<std::uint8_t>(AValue >> 24), static_cast<std::uint8_t>(AValue >> 16),
            static_cast<std::uint8_t>(AValue >> 8), static_cast<std::uint8_t>(AValue)};
}

// An address a host can carry: not "this network", loopback, multicast or reserved.
bool IsHostAddress(const TIPv4& AAddress)
{
    return AAddress[0] != ThisNetworkOctet && AAddress[0] != LoopbackOctet && AAddress[0] < FirstMulticastOctet;
}

// The prefix length of a mask of leading ones; nothing for any other mask, and for 0.0.0.0.
std::optional<int> PrefixOfMask(const std::string& AMask)
{
    const auto mask = ParseIPv4(AMask);
    if (!mask)
        return std::nullopt;
    const std::uint32_t bits = ToHostOrder(*mask);
    const int prefix = std::countl_one(bits);
    if (prefix == 0 || std::countr_zero(bits) + prefix < Ipv4Bits)
        return std::nullopt;
    return prefix;
}

TNlAddrPtr MakeNlAddress(const TIPv4& AAddress, int APrefix)
{
    TNlAddrPtr address(nl_addr_build(AF_INET, AAddress.data(), AAddress.size()));
    if (address)
        nl_addr_set_prefixlen(address.get(), APrefix);
    return address;
}

std::uint32_t CodeOfNlError(int AError)
{
    switch (-AError) {
    case NLE_PERM:
    case NLE_NOACCESS:
        return AdapterAccessDenied;
    case NLE_NODEV:
    case NLE_OBJ_NOTFOUND:
        return AdapterNotFound;
    case NLE_NOMEM:
        return AdapterOutOfMemory;
    default:
        return AdapterUnknownFailure;
    }
}

// Logs why a step failed (the code alone does not say) and gives its code.
std::uint32_t Failed(const TAdapterConfiguration& AAdapter, const std::string& AStep, int AError)
{
    GlobalLogFile().Error(
        fmt::format("EnableStaticAddress {}: {}: {}", AAdapter.Description, AStep, nl_geterror(AError)));
    return CodeOfNlError(AError);
}

// The index of another adapter that already carries AAddress.
std::optional<int> HolderOfAddress(nl_cache* AAddresses, const TIPv4& AAddress, int AExceptIndex)
{
    std::optional<int> holder;
    ForEach<rtnl_addr>(AAddresses, [&](rtnl_addr* AAddr) {
        const nl_addr* local = rtnl_addr_get_local(AAddr);
        if (holder || rtnl_addr_get_family(AAddr) != AF_INET || local == nullptr ||
            rtnl_addr_get_ifindex(AAddr) == AExceptIndex || nl_addr_get_len(local) != AAddress.size())
            return;
        if (std::memcmp(nl_addr_get_binary_addr(local), AAddress.data(), AAddress.size()) == 0)
            holder = rtnl_addr_get_ifindex(AAddr);
    });
    return holder;
}

// Removes every IPv4 address of the interface: 0, or the first netlink error.
int RemoveIPv4Addresses(nl_sock* ASocket, nl_cache* AAddresses, int AIndex)
{
    int failure = 0;
    ForEach<rtnl_addr>(AAddresses, [&](rtnl_addr* AAddr) {
        if (failure != 0 || rtnl_addr_get_family(AAddr) != AF_INET || rtnl_addr_get_ifindex(AAddr) != AIndex)
            return;
        const int rc = rtnl_addr_delete(ASocket, AAddr, 0);
        if (rc < 0 && rc != -NLE_NOADDR)
            failure = rc;
    });
    return failure;
}

// Fills AAddr with the interface, the local address with its prefix and, where the subnet has
// one, its broadcast address: 0, or a netlink error.
int FillAddress(rtnl_addr* AAddr, int AIndex, const TIPv4& AAddress, int APrefix)
{
    const auto local = MakeNlAddress(AAddress, APrefix);
    if (!local)
        return -NLE_NOMEM;
    rtnl_addr_set_ifindex(AAddr, AIndex);
    if (const int rc = rtnl_addr_set_local(AAddr, local.get()); rc < 0)
        return rc;
    if (APrefix >= FirstPrefixWithoutBroadcast)
        return 0;
    const std::uint32_t hostBits = ~std::uint32_t{0} >> APrefix;
    const auto broadcast = MakeNlAddress(FromHostOrder(ToHostOrder(AAddress) | hostBits), Ipv4Bits);
    if (!broadcast)
        return -NLE_NOMEM;
    return rtnl_addr_set_broadcast(AAddr, broadcast.get());
}

// Brings the interface up unless it is: 0, or a netlink error.
int BringUp(nl_sock* ASocket, rtnl_link* ALink)
{
    if ((rtnl_link_get_flags(ALink) & IFF_UP) != 0)
        return 0;
    const TLinkPtr change(rtnl_link_alloc());
    if (!change)
        return -NLE_NOMEM;
    rtnl_link_set_flags(change.get(), IFF_UP);
    return rtnl_link_change(ASocket, ALink, change.get(), 0);
}

} // namespace

std::vector<std::string> LinuxAdapterNames(const std::vector<TLinuxLink>& ALinks)
{
    // An alias is whatever bytes someone set, and an interface name may hold any byte but a few:
    // the names are made valid text first, so that two that differ only in bytes that are not text
    // are told apart like any other pair that shares a name.
    std::vector<TLinuxLink> links;
    for (const auto& link : ALinks)
        links.push_back(
            {platform::ValidUtf8(link.Alias), platform::ValidUtf8(link.Driver), platform::ValidUtf8(link.Interface)});
    std::vector<std::string> names;
    for (const auto& link : links) {
        std::string_view description = link.Driver;
        if (link.Driver == RndisDriver)
            description = RndisDescription;
        else if (link.Driver == NcmDriver)
            description = NcmDescription;
        if (!link.Alias.empty())
            names.push_back(link.Alias);
        else if (!link.Driver.empty())
            names.push_back(fmt::format("{} ({})", description, link.Interface));
        else
            names.push_back(link.Interface);
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto& alias = links[i].Alias;
        const bool shared = !alias.empty() && std::count_if(links.begin(), links.end(), [&](const TLinuxLink& AOther) {
                                                  return AOther.Alias == alias;
                                              }) > 1;
        if (shared)
            names[i] = fmt::format("{} ({})", alias, links[i].Interface);
    }
    return names;
}

void EnumAdapters(const std::function<void(const TAdapter&)>& AVisit)
{
    const auto links = ListLinks();
    const auto socket = ConnectRoute();
    const auto addresses = AddressCache(socket.get());
    for (const auto& link : links) {
        TAdapter adapter{link.Name, (link.Flags & IFF_UP) != 0, {}};
        ForEach<rtnl_addr>(addresses.get(), [&](rtnl_addr* AAddr) {
            const nl_addr* local = rtnl_addr_get_local(AAddr);
            if (rtnl_addr_get_family(AAddr) == AF_INET && rtnl_addr_get_ifindex(AAddr) == link.Index &&
                local != nullptr && nl_addr_get_len(local) == sizeof(in_addr))
                adapter.IPv4Addresses.push_back(IPv4Text(nl_addr_get_binary_addr(local)));
        });
        AVisit(adapter);
    }
}

std::vector<TAdapterConfiguration> EnumConfigurations()
{
    std::vector<TAdapterConfiguration> configurations;
    for (const auto& link : ListLinks()) {
        if ((link.Flags & IFF_LOOPBACK) == 0)
            configurations.push_back({link.Name, link.Index});
    }
    return configurations;
}

std::uint32_t EnableStatic(const TAdapterConfiguration& AConfiguration, const std::string& AIPAddress,
                           const std::string& AMask)
{
    const auto address = ParseIPv4(AIPAddress);
    if (!address || !IsHostAddress(*address))
        return AdapterInvalidIPAddress;
    const auto prefix = PrefixOfMask(AMask);
    if (!prefix)
        return AdapterInvalidSubnetMask;

    const auto socket = ConnectRoute();
    const auto addresses = AddressCache(socket.get());
    // The kernel would let two adapters share an address; the PC would then route the
    // register's subnet unpredictably, so a clash is refused as one.
    if (const auto holder = HolderOfAddress(addresses.get(), *address, AConfiguration.Index)) {
        GlobalLogFile().Error(fmt::format("EnableStaticAddress {}: {} is already used by interface {}",
                                          AConfiguration.Description, AIPAddress, *holder));
        return AdapterIPConflict;
    }

    rtnl_link* rawLink = nullptr;
    if (const int rc = rtnl_link_get_kernel(socket.get(), AConfiguration.Index, nullptr, &rawLink); rc < 0)
        return Failed(AConfiguration, "cannot find the interface", rc);
    const TLinkPtr link(rawLink);

    // Old addresses go first: removing a primary address also removes the secondaries of its
    // subnet, which would take the new one with it.
    if (const int rc = RemoveIPv4Addresses(socket.get(), addresses.get(), AConfiguration.Index); rc != 0)
        return Failed(AConfiguration, "cannot remove its addresses", rc);

    const TAddrPtr newAddress(rtnl_addr_alloc());
    if (!newAddress)
        return Failed(AConfiguration, "cannot build the address", -NLE_NOMEM);
    if (const int rc = FillAddress(newAddress.get(), AConfiguration.Index, *address, *prefix); rc < 0)
        return Failed(AConfiguration, "cannot build the address", rc);
    if (const int rc = rtnl_addr_add(socket.get(), newAddress.get(), 0); rc < 0)
        return Failed(AConfiguration, fmt::format("cannot add {}/{}", AIPAddress, *prefix), rc);

    if (const int rc = BringUp(socket.get(), link.get()); rc < 0)
        return Failed(AConfiguration, "cannot bring it up", rc);
    return AdapterSuccess;
}

std::vector<std::string> LocalAddresses()
{
    const auto socket = ConnectRoute();
    const auto links = LinkCache(socket.get());
    const auto addresses = AddressCache(socket.get());
    std::vector<std::string> result;
    ForEach<rtnl_addr>(addresses.get(), [&](rtnl_addr* AAddr) {
        const nl_addr* local = rtnl_addr_get_local(AAddr);
        if (rtnl_addr_get_family(AAddr) != AF_INET || local == nullptr || nl_addr_get_len(local) != sizeof(in_addr))
            return;
        const TLinkPtr owner(rtnl_link_get(links.get(), rtnl_addr_get_ifindex(AAddr)));
        if (owner && IsLoopback(owner.get()))
            return;
        result.push_back(IPv4Text(nl_addr_get_binary_addr(local)));
    });
    return result;
}

} // namespace adapterplatform
