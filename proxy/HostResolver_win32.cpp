#include "HostResolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>

#include "platform/WideText_win32.h"

// Winsock is started by asio's own initialiser, which every program that includes asio holds.

TResolveResult LookupIPv4(const std::string& AHost)
{
    TResolveResult result;
    // The resolver reads a C string: a name with a zero byte in it would be looked up cut short.
    if (AHost.empty() || AHost.find('\0') != std::string::npos) {
        result.Error = platform::SystemErrorText(WSAHOST_NOT_FOUND);
        return result;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* list = nullptr;
    const int rc = GetAddrInfoW(platform::Utf8ToWide(AHost).c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        result.Error = platform::SystemErrorText(static_cast<unsigned long>(rc));
        return result;
    }
    const std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> guard(list, FreeAddrInfoW);
    for (const ADDRINFOW* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET)
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        const asio::ip::address_v4 address(ntohl(sin->sin_addr.s_addr));
        if (std::find(result.Addresses.begin(), result.Addresses.end(), address) == result.Addresses.end())
            result.Addresses.push_back(address);
    }
    if (result.Addresses.empty())
        result.Error = platform::SystemErrorText(WSAHOST_NOT_FOUND);
    return result;
}
