/*
 * Finds adapters by a case-folded part of their name, gives matching ones a static IPv4 address,
 * and proposes a free address on the register's subnet. Every system call goes through
 * adapterplatform::AdapterSystem(), which is a built-in object forwarding to the platform
 * functions unless SetAdapterSystem has put another in its place. EnumEnabledAdapters and
 * FindAdapters read its EnumAdapters, EnableStaticAddress walks its EnumConfigurations and calls
 * EnableStatic on each match, and DefaultAdapterAddress tests candidates against its
 * LocalAddresses. A returned code becomes text through the ResultTexts table.
 */
#include "engine/NetworkAdapterHelper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <string_view>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "engine/NetworkAdapterPlatform.h"
#include "log/LogFile.h"

namespace {

// One result code paired with the text AdapterResultText gives for it.
struct TResultText {
    std::uint32_t Code;
    std::string_view Text;
};

// The size must match the entry count: there are exactly 40 entries, and a surplus initializer
// would not compile.
constexpr std::array<TResultText, 40> ResultTexts{{
    {0, "Successful completion, no reboot required"},
    {1, "Successful completion, reboot required"},
    {64, "Method not supported on this platform"},
    {65, "Unknown failure."},
    {66, "Invalid subnet mask"},
    {67, "An error occurred while processing an Instance that was returned"},
    {68, "Invalid input parameter"},
    {69, "More than five gateways specified"},
    {70, "Invalid IP address"},
    {71, "Invalid gateway IP address"},
    {72, "An error occurred while accessing the registry for the requested information"},
    {73, "Invalid domain name"},
    {74, "Invalid host name"},
    {75, "No primary or secondary WINS server defined"},
    {76, "Invalid file"},
    {77, "Invalid system path"},
    {78, "File copy failed"},
    {79, "Invalid security parameter"},
    {80, "Unable to configure TCP/IP service"},
    {81, "Unable to configure DHCP service"},
    {82, "Unable to renew DHCP lease"},
    {83, "Unable to release DHCP lease"},
    {84, "IP not enabled on adapter"},
    {85, "IPX not enabled on adapter"},
    {86, "Frame or network number bounds error"},
    {87, "Invalid frame type"},
    {88, "Invalid network number"},
    {89, "Duplicate network number"},
    {90, "Parameter out of bounds"},
    {91, "Access denied"},
    {92, "Out of memory"},
    {93, "Already exists"},
    {94, "Path, file, or object not found"},
    {95, "Unable to notify service"},
    {96, "Unable to notify DNS service"},
    {97, "Interface not configurable"},
    {98, "Not all DHCP leases could be released or renewed"},
    {100, " DHCP not enabled on adapter"},
    {0x8004A024u, "Write lock not enabled"},
    {AdapterIPConflict, "Конфликт IP адресов.\r\nПопробуйте указать другой IP адрес адаптера (шлюз)"},
}};

// Returned for any code not in ResultTexts.
constexpr std::string_view UnknownErrorText = "Unknown error";
// Candidates are this prefix followed by a host number from 1 to LastHostNumber.
constexpr std::string_view ProposedSubnet = "192.168.137.";
// Proposed when the PC's addresses cannot be read.
constexpr std::string_view FallbackAdapterAddress = "192.168.137.1";
constexpr int LastHostNumber = 255;

// Two-byte UTF-8 sequences of the Cyrillic capitals: А..П, Р..Я and Ё.
constexpr unsigned char CyrillicLead = 0xD0;
// The lead byte of the lower-case letters р..я and ё; a capital with lead 0xD0 takes it when its
// lower-case form crosses into that block.
constexpr unsigned char CyrillicLowerLeadHigh = 0xD1;
constexpr unsigned char CapitalAFirst = 0x90, CapitalPLast = 0x9F;  // А..П -> D0 B0..BF
constexpr unsigned char CapitalRFirst = 0xA0, CapitalYaLast = 0xAF; // Р..Я -> D1 80..8F
constexpr unsigned char CapitalYo = 0x81;                           // Ё -> D1 91
// The gap between a capital's trail byte and its lower-case trail. Example: П D0 9F becomes D0 BF,
// and Р D0 A0 becomes D1 80.
constexpr unsigned char CaseOffset = 0x20;
// The trail of ё, after the lead becomes 0xD1.
constexpr unsigned char SmallYoTrail = 0x91;

// Lower case for matching adapter names: Latin and Russian letters; every other byte, valid
// UTF-8 or not, stays as it is, so names with stray bytes still match byte for byte.
std::string LowerForMatch(std::string_view AText)
{
    // Every change keeps the byte count, so the folded text is as long as AText.
    std::string result(AText);
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Working through unsigned char keeps the comparisons with 0x90..0xAF right whether plain
        // char is signed or not.
        auto& c = reinterpret_cast<unsigned char&>(result[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
            continue;
        }
        // A 0xD0 at the very end has no trail and stays. All other bytes pass unchanged, including
        // 0xD1 leads, since those letters are already lower case.
        if (c != CyrillicLead || i + 1 >= result.size())
            continue;
        auto& trail = reinterpret_cast<unsigned char&>(result[i + 1]);
        // Example: А D0 90 becomes D0 B0.
        if (trail >= CapitalAFirst && trail <= CapitalPLast) {
            trail = static_cast<unsigned char>(trail + CaseOffset);
        } else if (trail >= CapitalRFirst && trail <= CapitalYaLast) {
            c = CyrillicLowerLeadHigh;
            trail = static_cast<unsigned char>(trail - CaseOffset);
        } else if (trail == CapitalYo) {
            c = CyrillicLowerLeadHigh;
            trail = SmallYoTrail;
        }
        // The trail byte is skipped after every 0xD0 lead, even one that was not a capital, so it
        // is never read as a lead.
        ++i;
    }
    return result;
}

} // namespace

namespace adapterplatform {
namespace {

// The built-in system, which forwards each call unchanged to the adapterplatform free functions.
class TSystemAdapters final : public IAdapterSystem {
public:
    void EnumAdapters(const std::function<void(const TAdapter&)>& AVisit) override
    {
        adapterplatform::EnumAdapters(AVisit);
    }
    std::vector<TAdapterConfiguration> EnumConfigurations() override { return adapterplatform::EnumConfigurations(); }
    std::uint32_t EnableStatic(const TAdapterConfiguration& AConfiguration, const std::string& AIPAddress,
                               const std::string& AMask) override
    {
        return adapterplatform::EnableStatic(AConfiguration, AIPAddress, AMask);
    }
    std::vector<std::string> LocalAddresses() override { return adapterplatform::LocalAddresses(); }
};

// Null means the built-in system is used. The pointer is atomic, so a store on one thread is seen
// by a load on another.
std::atomic<IAdapterSystem*> GAdapterSystem{nullptr};

} // namespace

// The pointer is read anew on each call. A reference taken earlier keeps the system that was in
// place when it was taken.
IAdapterSystem& AdapterSystem()
{
    static TSystemAdapters system;
    auto* replaced = GAdapterSystem.load();
    return replaced != nullptr ? *replaced : system;
}

// Passing nullptr restores the built-in system. The caller keeps ownership, so ASystem must
// outlive every use of it.
void SetAdapterSystem(IAdapterSystem* ASystem)
{
    GAdapterSystem.store(ASystem);
}

} // namespace adapterplatform

void EnumEnabledAdapters(const std::string& ANamePart, std::vector<std::string>& AList)
{
    // Cleared before the try, so on failure the list holds only the adapters found before it.
    AList.clear();
    try {
        // An empty part matches every enabled adapter, since find of an empty string returns 0.
        const std::string part = LowerForMatch(ANamePart);
        adapterplatform::AdapterSystem().EnumAdapters([&](const adapterplatform::TAdapter& AAdapter) {
            if (AAdapter.Enabled && LowerForMatch(AAdapter.Name).find(part) != std::string::npos)
                AList.push_back(AAdapter.Name);
        });
    } catch (const std::exception& e) {
        // Callers take a short or empty list as "no adapter"; the reason goes to the log only, and
        // the adapters listed before the failure stay.
        GlobalLogFile().Error(std::string("EnumEnabledAdapters: ") + e.what());
    }
}

// There is no catch here, so a listing failure reaches the caller. Disabled adapters are included.
std::vector<TAdapterState> FindAdapters(const std::string& ANamePart)
{
    std::vector<TAdapterState> found;
    const std::string part = LowerForMatch(ANamePart);
    adapterplatform::AdapterSystem().EnumAdapters([&](const adapterplatform::TAdapter& AAdapter) {
        if (LowerForMatch(AAdapter.Name).find(part) != std::string::npos)
            found.push_back({AAdapter.Name, AAdapter.Enabled, AAdapter.IPv4Addresses});
    });
    return found;
}

std::uint32_t EnableStaticAddress(const std::string& ADescription, const std::string& AIPAddress,
                                  const std::string& AMask, std::string& AResultText)
{
    // No adapter of that name must not read as success: the caller would go on without one.
    std::uint32_t result = AdapterNotFound;
    // Descriptions are compared exactly, with letter case. Each match is configured and overwrites
    // result, so the last adapter's code wins. Example: if the first returns 91 and the second
    // returns 0, the result is 0.
    for (const auto& configuration : adapterplatform::AdapterSystem().EnumConfigurations()) {
        if (configuration.Description != ADescription)
            continue;
        result = adapterplatform::AdapterSystem().EnableStatic(configuration, AIPAddress, AMask);
    }
    AResultText = AdapterResultText(result);
    return result;
}

void SetAdapterStaticIP(const std::string& ADescription, const std::string& AIPAddress, const std::string& AMask)
{
    std::string text;
    const std::uint32_t result = EnableStaticAddress(ADescription, AIPAddress, AMask, text);
    // Only 0 passes, so 1 (reboot required) also raises. Example: 94 gives "94, Path, file, or
    // object not found".
    if (result != AdapterSuccess)
        throw EOrvaneError(fmt::format("{}, {}", result, text));
}

std::string AdapterResultText(std::uint32_t ACode)
{
    const auto found = std::find_if(ResultTexts.begin(), ResultTexts.end(),
                                    [ACode](const TResultText& AEntry) { return AEntry.Code == ACode; });
    return std::string(found != ResultTexts.end() ? found->Text : UnknownErrorText);
}

void GetLocalAddresses(std::vector<std::string>& AList)
{
    // Replaced wholesale by the system's list, which also empties it when there are no addresses.
    AList = adapterplatform::AdapterSystem().LocalAddresses();
}

std::string DefaultAdapterAddress()
{
    try {
        std::vector<std::string> local;
        GetLocalAddresses(local);
        std::string candidate;
        // Stops at the first host number missing from the PC's addresses. If 1..255 are all taken,
        // candidate keeps .255 from the last pass. Example: with .1 and .2 in use, the result is
        // 192.168.137.3.
        for (int host = 1; host <= LastHostNumber; ++host) {
            candidate = fmt::format("{}{}", ProposedSubnet, host);
            // An exact text comparison, so it relies on LocalAddresses giving plain dotted form.
            if (std::find(local.begin(), local.end(), candidate) == local.end())
                break;
        }
        return candidate;
    } catch (const std::exception&) {
        // A proposal is only a proposal: the user can still type another address.
        return std::string(FallbackAdapterAddress);
    }
}
