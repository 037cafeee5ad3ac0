/*
 * Looks a name up with getaddrinfo, limited to IPv4, and returns each distinct address once, in
 * the order the resolver lists them. Every failure, including an empty name or one with a zero
 * byte, comes back as a message in Error rather than as an exception.
 */
#include "HostResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

TResolveResult LookupIPv4(const std::string& AHost)
{
    TResolveResult result;
    // The resolver reads a C string: a name with a zero byte in it would be looked up cut short.
    if (AHost.empty() || AHost.find('\0') != std::string::npos) {
        result.Error = gai_strerror(EAI_NONAME);
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // SOCK_STREAM keeps the resolver from listing each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(AHost.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        result.Error = gai_strerror(rc);
        return result;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(list, freeaddrinfo);
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET)
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        const asio::ip::address_v4 address(ntohl(sin->sin_addr.s_addr));
        if (std::find(result.Addresses.begin(), result.Addresses.end(), address) == result.Addresses.end())
            result.Addresses.push_back(address);
    }
    // A lookup that succeeds but yields no IPv4 entry still reports the name as not found.
    if (result.Addresses.empty())
        result.Error = gai_strerror(EAI_NONAME);
    return result;
}
