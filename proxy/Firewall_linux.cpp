#include "Firewall.h"

namespace {

// Debian opens no firewall by default, and a configured one (nftables, ufw, firewalld) is the
// administrator's own: the service leaves it alone.
class TNoFirewall final : public IFirewall {
public:
    void AddRule(const TFirewallRule&) override {}
    void RemoveRule(const std::string&) override {}
    bool UpdateRule(const TFirewallRule&) override { return false; }
};

} // namespace

std::unique_ptr<IFirewall> CreateFirewall()
{
    return std::make_unique<TNoFirewall>();
}
