#include "RelayOptions.h"

#include "IniFile.h"

namespace {

// A whole number of at least 1 in the forms the settings file takes for integers.
std::optional<std::int32_t> PositiveInteger(const std::string& AText)
{
    // StrToIntDef answers its default for text that is no integer; two defaults tell it apart
    // from a number that happens to equal one of them.
    const std::int32_t value = StrToIntDef(AText, 0);
    if (value < 1 || StrToIntDef(AText, -1) != value)
        return std::nullopt;
    return value;
}

std::string Ignored(const char* AKey, const std::string& AValue)
{
    return std::string(AKey) + ": ignored value: " + AValue;
}

} // namespace

TRelayOptions RelayOptionsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors)
{
    TRelayOptions options;
    if (!ARec.ListenAddress.empty()) {
        asio::error_code ec;
        const auto address = asio::ip::make_address(ARec.ListenAddress, ec);
        if (ec)
            AErrors.push_back(Ignored("ListenAddress", ARec.ListenAddress));
        else
            options.ListenAddress = address;
    }
    if (!ARec.MaxConnections.empty()) {
        if (const auto value = PositiveInteger(ARec.MaxConnections))
            options.MaxConnections = static_cast<std::size_t>(*value);
        else
            AErrors.push_back(Ignored("MaxConnections", ARec.MaxConnections));
    }
    if (!ARec.IdleTimeout.empty()) {
        if (const auto value = PositiveInteger(ARec.IdleTimeout))
            options.IdleTimeoutSeconds = static_cast<std::uint32_t>(*value);
        else
            AErrors.push_back(Ignored("IdleTimeout", ARec.IdleTimeout));
    }
    return options;
}
