// The PC's network adapters on Windows: WMI through its scripting objects (late-bound automation),
// the local addresses from the IP helper. Every WMI call initialises COM for its thread in the
// multithreaded model for as long as it runs; a thread already in another model keeps it (the
// failed initialisation is ignored and not balanced).
#include "engine/NetworkAdapterPlatform.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "core/OrvaneError.h"
#include "engine/Automation_win32.h"
#include "engine/NetworkAdapterHelper.h"
#include "platform/ComInit.h"
#include "platform/WideText_win32.h"

namespace adapterplatform {

namespace {

using automation::TDispatch;
using automation::TVariant;

constexpr const char* LocatorProgId = "WbemScripting.SWbemLocator";
constexpr const char* Namespace = "root\\CIMV2";
constexpr const char* AdapterQuery = "SELECT * FROM Win32_NetworkAdapter";
constexpr const char* ConfigurationQuery = "SELECT * FROM Win32_NetworkAdapterConfiguration Where IPEnabled=True";
constexpr const char* QueryLanguage = "WQL";
// wbemFlagForwardOnly: the items are walked once, so WMI need not keep them.
constexpr std::int32_t ForwardOnly = 32;
// The first size GetAdaptersAddresses is offered; it asks for more when there are many adapters.
constexpr ULONG FirstAddressBufferSize = 16 * 1024;
constexpr int AddressBufferAttempts = 3;
constexpr std::string_view LoopbackPrefix = "127.";

template <typename... TArguments>
std::vector<TVariant> Arguments(TArguments... AArguments)
{
    std::vector<TVariant> Result;
    (Result.emplace_back(AArguments), ...);
    return Result;
}

TDispatch ConnectServer(std::vector<TVariant> AArguments)
{
    const auto Locator = TDispatch::Create(LocatorProgId);
    return TDispatch::FromVariant(Locator.Call("ConnectServer", AArguments), "ConnectServer");
}

// The listing of adapters connects as the current user to the local machine by its short name.
TDispatch AdapterServices()
{
    return ConnectServer(Arguments(std::string_view("."), std::string_view(Namespace)));
}

// The configuration connects by the local machine's name, with an empty user and password.
TDispatch ConfigurationServices()
{
    return ConnectServer(
        Arguments(std::string_view("localhost"), std::string_view(Namespace), std::string_view(), std::string_view()));
}

TDispatch ForwardQuery(const TDispatch& AServices, const std::string& AQuery)
{
    return TDispatch::FromVariant(
        AServices.Call("ExecQuery", Arguments(std::string_view(AQuery), std::string_view(QueryLanguage), ForwardOnly)),
        "ExecQuery");
}

TAdapterConfiguration ConfigurationOf(const TDispatch& AItem)
{
    const auto Index = AItem.Call("Index").Integer();
    if (!Index || *Index < 0 || *Index > std::numeric_limits<std::int32_t>::max())
        throw EOrvaneError("Win32_NetworkAdapterConfiguration without a usable Index");
    return {AItem.Call("Description").Text().value_or(""), static_cast<std::int32_t>(*Index)};
}

// The adapters as the IP helper lists them: the description (the name WMI gives the adapter)
// and the IPv4 addresses. Raises EOrvaneError.
std::vector<TAdapter> IpHelperAdapters()
{
    constexpr ULONG Flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG Size = FirstAddressBufferSize;
    std::vector<unsigned char> Buffer;
    ULONG Status = ERROR_BUFFER_OVERFLOW;
    for (int Attempt = 0; Attempt < AddressBufferAttempts && Status == ERROR_BUFFER_OVERFLOW; ++Attempt) {
        Buffer.assign(Size, 0);
        Status = GetAdaptersAddresses(AF_INET, Flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(Buffer.data()),
                                      &Size);
    }
    std::vector<TAdapter> Result;
    if (Status == ERROR_NO_DATA)
        return Result;
    if (Status != NO_ERROR)
        throw EOrvaneError("GetAdaptersAddresses: " + platform::SystemErrorText(Status));
    for (auto* Adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(Buffer.data()); Adapter; Adapter = Adapter->Next) {
        TAdapter Listed;
        Listed.Name = Adapter->Description ? platform::WideToUtf8(Adapter->Description) : std::string();
        Listed.Enabled = Adapter->OperStatus == IfOperStatusUp;
        for (auto* Address = Adapter->FirstUnicastAddress; Address; Address = Address->Next) {
            const SOCKADDR* Socket = Address->Address.lpSockaddr;
            if (!Socket || Socket->sa_family != AF_INET)
                continue;
            const auto* Octets =
                reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(Socket)->sin_addr);
            Listed.IPv4Addresses.push_back(fmt::format("{}.{}.{}.{}", Octets[0], Octets[1], Octets[2], Octets[3]));
        }
        Result.push_back(std::move(Listed));
    }
    return Result;
}

} // namespace

void EnumAdapters(const std::function<void(const TAdapter&)>& AVisit)
{
    const platform::TComInit Com(platform::caMultiThreaded, false);
    const auto Items = TDispatch::FromVariant(
        AdapterServices().Call("ExecQuery", Arguments(std::string_view(AdapterQuery))), "ExecQuery");
    // WMI's adapter name is the IP helper's description; an adapter it does not list has no address.
    std::vector<TAdapter> WithAddresses;
    try {
        WithAddresses = IpHelperAdapters();
    } catch (const EOrvaneError&) {
        // The adapters are still listed, without their addresses.
    }
    const auto Count = Items.Call("Count").Integer().value_or(0);
    for (std::int64_t Index = 0; Index < Count; ++Index) {
        const auto Item =
            TDispatch::FromVariant(Items.Call("ItemIndex", Arguments(static_cast<std::int32_t>(Index))), "ItemIndex");
        // An adapter without a name cannot be asked for by name; a null NetEnabled is not enabled.
        const auto Name = Item.Call("Name").Text();
        if (!Name)
            continue;
        TAdapter Adapter{*Name, Item.Call("NetEnabled").Boolean().value_or(false), {}};
        for (const auto& Listed : WithAddresses)
            if (Listed.Name == *Name)
                Adapter.IPv4Addresses = Listed.IPv4Addresses;
        AVisit(Adapter);
    }
}

std::vector<TAdapterConfiguration> EnumConfigurations()
{
    const platform::TComInit Com(platform::caMultiThreaded, false);
    std::vector<TAdapterConfiguration> Result;
    ForwardQuery(ConfigurationServices(), ConfigurationQuery).ForEach([&](TDispatch& AItem) {
        Result.push_back(ConfigurationOf(AItem));
    });
    return Result;
}

std::uint32_t EnableStatic(const TAdapterConfiguration& AConfiguration, const std::string& AIPAddress,
                           const std::string& AMask)
{
    const platform::TComInit Com(platform::caMultiThreaded, false);
    // The configuration is found again by its key: its object of the listing is gone by now.
    const auto Query = fmt::format("{} And Index={}", ConfigurationQuery, AConfiguration.Index);
    std::uint32_t Result = AdapterNotFound;
    ForwardQuery(ConfigurationServices(), Query).ForEach([&](TDispatch& AItem) {
        std::vector<TVariant> Lists;
        Lists.push_back(TVariant::StringArray({AIPAddress}));
        Lists.push_back(TVariant::StringArray({AMask}));
        // A 32-bit code: the failures with the top bit set arrive as negative numbers.
        const auto Code = AItem.Call("EnableStatic", Lists).Integer();
        Result = static_cast<std::uint32_t>(Code.value_or(AdapterUnknownFailure));
    });
    return Result;
}

std::vector<std::string> LocalAddresses()
{
    std::vector<std::string> Result;
    for (const auto& Adapter : IpHelperAdapters())
        for (const auto& Address : Adapter.IPv4Addresses)
            if (Address.rfind(LoopbackPrefix, 0) != 0)
                Result.push_back(Address);
    return Result;
}

} // namespace adapterplatform
