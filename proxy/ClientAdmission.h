#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>

// Which clients may use the relay. By default only the local networks: loopback, the private
// IPv4 ranges, link-local, and IPv6 unique-local and link-local addresses (IPv4-mapped IPv6
// addresses count as their IPv4 address). The "AllowedClients" setting widens this with address
// ranges, or lets everyone in with the word "any".
class TClientAdmission {
public:
    TClientAdmission();

    // Parses the setting's value: ranges ("10.1.0.0/16", "2001:db8::/32", "203.0.113.7") separated
    // by commas, semicolons or blanks, or "any". Entries that cannot be read are left out and
    // named in AErrors; the ones that can be read still apply.
    static TClientAdmission FromSetting(std::string_view AValue, std::vector<std::string>& AErrors);

    bool Allows(const asio::ip::address& AClient) const;
    // True after "any".
    bool AllowsEveryone() const { return FEveryone; }
    // The ranges let in, in prefix notation ("10.0.0.0/8", "fe80::/10"), the local ones first.
    std::vector<std::string> RangeTexts() const;

    // Whether a connection to AAddress reaches this host itself: 127.0.0.0/8, 0.0.0.0/8, ::1, ::
    // (IPv4-mapped IPv6 addresses as their IPv4 address).
    static bool IsLoopback(const asio::ip::address& AAddress);

private:
    struct TRange {
        asio::ip::address Network;
        unsigned PrefixLength = 0;
    };
    bool FEveryone = false;
    std::vector<TRange> FRanges;
};
