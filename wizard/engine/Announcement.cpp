#include "engine/Announcement.h"

#include <algorithm>

#include "engine/untUtils2.h"

namespace {

constexpr std::string_view SerialKey = "SN";
constexpr std::string_view AddressKey = "IP";
constexpr std::string_view PortKey = "port";
// Each value starts this far after the start of its key (key and one separator).
constexpr std::size_t SerialValueOffset = 3;
constexpr std::size_t AddressValueOffset = 3;
constexpr std::size_t PortValueOffset = 5;
// A port text some registers send with a stray digit.
constexpr std::string_view MisspelledPort = "77780";
constexpr std::string_view RegisterPort = "7778";

bool Contains(std::string_view AText, std::string_view AKey)
{
    return AText.find(AKey) != std::string_view::npos;
}

// The text from AOffset characters after the start of the first AKey; when AKey does not occur,
// from AOffset - 1 characters after the start of the text (as if the key stood just before it).
std::string_view ValueAfter(std::string_view AText, std::string_view AKey, std::size_t AOffset)
{
    const auto key = AText.find(AKey);
    const auto start = key == std::string_view::npos ? AOffset - 1 : key + AOffset;
    return AText.substr(std::min(start, AText.size()));
}

std::string_view CutAtSemicolon(std::string_view AText)
{
    return AText.substr(0, AText.find(';'));
}

} // namespace

std::optional<TAnnouncement> ParseAnnouncement(std::string_view APayload)
{
    auto text = APayload;
    if (!Contains(text, SerialKey) || !Contains(text, AddressKey) || !Contains(text, PortKey))
        return std::nullopt;

    const auto serial = CutAtSemicolon(ValueAfter(text, SerialKey, SerialValueOffset));
    if (const auto semicolon = text.find(';'); semicolon != std::string_view::npos)
        text.remove_prefix(semicolon + 1);

    const auto address = CutAtSemicolon(ValueAfter(text, AddressKey, AddressValueOffset));
    // Past the address's ";" and the blank after it.
    const auto semicolon = text.find(';');
    text.remove_prefix(std::min(semicolon == std::string_view::npos ? 1 : semicolon + 2, text.size()));

    auto portText = TrimText(ValueAfter(text, PortKey, PortValueOffset));
    if (portText == MisspelledPort)
        portText = RegisterPort;
    const auto port = TextToInt32(portText);
    if (!port)
        return std::nullopt;
    return TAnnouncement{SingleByteToUtf8(serial), SingleByteToUtf8(address), *port};
}
