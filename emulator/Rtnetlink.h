#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LinkPlan.h"
#include "Netns.h"

struct nl_sock;
struct rtnl_link;

// The network interfaces of one namespace, through route netlink. Every failure throws
// std::runtime_error naming the step and the kernel's reason.
namespace kktemu {

struct TInterfaceInfo {
    int Index = 0;
    std::string Kind;  // "veth", ... ; empty for a device without one
    std::string Alias; // ifalias
};

class TRtnetlink {
public:
    // A netlink socket inside ANetns.
    explicit TRtnetlink(const TNetns& ANetns);
    ~TRtnetlink();
    TRtnetlink(const TRtnetlink&) = delete;
    TRtnetlink& operator=(const TRtnetlink&) = delete;

    std::optional<TInterfaceInfo> Find(const std::string& AName);
    // A veth pair in this namespace, both ends down.
    void AddVethPair(const std::string& AName, const std::string& APeerName);
    // Moves an interface into ATarget (it arrives there down, keeping its name and alias).
    void MoveTo(const std::string& AName, const TNetns& ATarget);
    // Deleting one end of a veth pair deletes both.
    void Delete(const std::string& AName);
    void SetAlias(const std::string& AName, const std::string& AAlias);
    void SetUp(const std::string& AName);
    // AAddress/APrefix with its subnet's broadcast address.
    void AddAddress(const std::string& AName, const TIPv4& AAddress, int APrefix);

private:
    void Change(const std::string& AName, const std::function<void(rtnl_link*)>& ASet, const std::string& AWhat);

    struct TSocketFree {
        void operator()(nl_sock* ASocket) const;
    };
    std::unique_ptr<nl_sock, TSocketFree> FSocket;
};

} // namespace kktemu
