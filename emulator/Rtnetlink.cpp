/*
 * Drives the kernel's route netlink through libnl to look up, create, rename, move, bring up,
 * address and delete network interfaces of one namespace. The constructor binds a socket inside
 * the given namespace, and every later call goes through that socket. So each call acts on that
 * namespace, whatever namespace the calling thread is in. libnl objects are held by unique_ptr
 * deleters that drop their reference. Negative libnl return codes are turned into
 * std::runtime_error by Check.
 */
#include "Rtnetlink.h"

#include <net/if.h>
#include <stdexcept>
#include <sys/socket.h>

#include <fmt/format.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/link/veth.h>

namespace kktemu {

namespace {

// Deleter that drops this holder's reference to a libnl link object instead of freeing it
// outright.
struct TLinkPut {
    void operator()(rtnl_link* ALink) const { rtnl_link_put(ALink); }
};
using TLinkPtr = std::unique_ptr<rtnl_link, TLinkPut>;

struct TAddrPut {
    void operator()(rtnl_addr* AAddr) const { rtnl_addr_put(AAddr); }
};
struct TNlAddrPut {
    void operator()(nl_addr* AAddr) const { nl_addr_put(AAddr); }
};
using TNlAddrPtr = std::unique_ptr<nl_addr, TNlAddrPut>;

// libnl reports failure as a negative error code. Zero and positive values pass, and anything
// below zero throws with the kernel's reason appended to AWhat.
void Check(int AError, const std::string& AWhat)
{
    if (AError < 0)
        throw std::runtime_error(fmt::format("{}: {}", AWhat, nl_geterror(AError)));
}

// Builds a 4-byte AF_INET libnl address carrying APrefix as its prefix length. A null result from
// libnl is treated as allocation failure.
TNlAddrPtr MakeAddress(const TIPv4& AAddress, int APrefix)
{
    TNlAddrPtr address(nl_addr_build(AF_INET, AAddress.data(), AAddress.size()));
    if (!address)
        throw std::runtime_error("out of memory");
    nl_addr_set_prefixlen(address.get(), APrefix);
    return address;
}

} // namespace

void TRtnetlink::TSocketFree::operator()(nl_sock* ASocket) const
{
    nl_socket_free(ASocket);
}

TRtnetlink::TRtnetlink(const TNetns& ANetns)
{
    // The socket belongs to the namespace it was connected in.
    ANetns.RunInside([&] {
        // The socket must be allocated and connected while inside ANetns. Connecting after
        // RunInside returns would bind it to the caller's namespace instead.
        FSocket.reset(nl_socket_alloc());
        if (!FSocket)
            throw std::runtime_error("out of memory");
        Check(nl_connect(FSocket.get(), NETLINK_ROUTE), "netlink");
    });
}

TRtnetlink::~TRtnetlink() = default;

std::optional<TInterfaceInfo> TRtnetlink::Find(const std::string& AName)
{
    rtnl_link* raw = nullptr;
    const int rc = rtnl_link_get_kernel(FSocket.get(), 0, AName.c_str(), &raw);
    // Only "no such device" and "object not found" mean absence. Any other failure, such as a
    // closed socket or a permission error, still throws from Check below.
    if (rc == -NLE_NODEV || rc == -NLE_OBJ_NOTFOUND)
        return std::nullopt;
    Check(rc, "cannot look up interface " + AName);
    TLinkPtr link(raw);
    TInterfaceInfo info;
    info.Index = rtnl_link_get_ifindex(link.get());
    // libnl returns null for a link without a type or alias. Those fields are then left empty
    // instead of being built from a null pointer.
    if (const char* kind = rtnl_link_get_type(link.get()))
        info.Kind = kind;
    if (const char* alias = rtnl_link_get_ifalias(link.get()))
        info.Alias = alias;
    return info;
}

void TRtnetlink::AddVethPair(const std::string& AName, const std::string& APeerName)
{
    TLinkPtr link(rtnl_link_veth_alloc());
    if (!link)
        throw std::runtime_error("out of memory");
    rtnl_link_set_name(link.get(), AName.c_str());
    {
        // The peer is named through its own handle, which is released at the end of this block
        // before the pair is sent.
        TLinkPtr peer(rtnl_link_veth_get_peer(link.get()));
        rtnl_link_set_name(peer.get(), APeerName.c_str());
    }
    // NLM_F_EXCL makes creation fail instead of reusing an existing interface of the same name.
    Check(rtnl_link_add(FSocket.get(), link.get(), NLM_F_CREATE | NLM_F_EXCL),
          fmt::format("cannot create the interface pair {} / {}", AName, APeerName));
}

void TRtnetlink::MoveTo(const std::string& AName, const TNetns& ATarget)
{
    Change(
        AName, [&](rtnl_link* AChange) { rtnl_link_set_ns_fd(AChange, ATarget.Fd()); }, "cannot move interface ");
}

void TRtnetlink::SetAlias(const std::string& AName, const std::string& AAlias)
{
    Change(
        AName, [&](rtnl_link* AChange) { rtnl_link_set_ifalias(AChange, AAlias.c_str()); }, "cannot name interface ");
}

void TRtnetlink::Delete(const std::string& AName)
{
    TLinkPtr link(rtnl_link_alloc());
    rtnl_link_set_name(link.get(), AName.c_str());
    Check(rtnl_link_delete(FSocket.get(), link.get()), "cannot delete interface " + AName);
}

void TRtnetlink::SetUp(const std::string& AName)
{
    Change(
        AName, [](rtnl_link* AChange) { rtnl_link_set_flags(AChange, IFF_UP); }, "cannot set up interface ");
}

// Reads the interface's current state from the kernel and fills a fresh, empty link object only
// through ASet. rtnl_link_change then sends just what ASet set, so other attributes stay
// untouched. A missing interface throws at the lookup.
void TRtnetlink::Change(const std::string& AName, const std::function<void(rtnl_link*)>& ASet, const std::string& AWhat)
{
    rtnl_link* raw = nullptr;
    Check(rtnl_link_get_kernel(FSocket.get(), 0, AName.c_str(), &raw), "cannot look up interface " + AName);
    TLinkPtr current(raw);
    TLinkPtr change(rtnl_link_alloc());
    if (!change)
        throw std::runtime_error("out of memory");
    ASet(change.get());
    Check(rtnl_link_change(FSocket.get(), current.get(), change.get(), 0), AWhat + AName);
}

void TRtnetlink::AddAddress(const std::string& AName, const TIPv4& AAddress, int APrefix)
{
    const auto interface = Find(AName);
    if (!interface)
        throw std::runtime_error("no interface " + AName);
    std::unique_ptr<rtnl_addr, TAddrPut> address(rtnl_addr_alloc());
    rtnl_addr_set_ifindex(address.get(), interface->Index);
    const auto local = MakeAddress(AAddress, APrefix);
    Check(rtnl_addr_set_local(address.get(), local.get()), "address");
    if (APrefix < 31) {
        auto broadcast = AAddress;
        for (int bit = APrefix; bit < 32; ++bit)
            broadcast[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
        const auto brd = MakeAddress(broadcast, 32);
        Check(rtnl_addr_set_broadcast(address.get(), brd.get()), "broadcast address");
    }
    Check(rtnl_addr_add(FSocket.get(), address.get(), 0),
          fmt::format("cannot give {} the address {}/{}", AName, IPv4Text(AAddress), APrefix));
}

} // namespace kktemu
