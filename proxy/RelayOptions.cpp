#include "RelayOptions.h"

#include <limits>

namespace {

// The longest quiet time before a keepalive probe that every system takes (Linux: 32767 s).
constexpr std::int32_t MaxKeepAliveSeconds = 32767;

// Reads the whole-number key AKey into AValue when it is set; a value outside AMinimum..AMaximum
// or no number at all keeps AValue's default and is named in AErrors.
template <class T>
void ReadWholeNumber(const char* AKey, const std::string& AText, std::int32_t AMinimum, T& AValue,
                     std::vector<std::string>& AErrors,
                     std::int32_t AMaximum = std::numeric_limits<std::int32_t>::max())
{
    if (AText.empty())
        return;
    if (const auto value = SettingAtLeast(AText, AMinimum); value && *value <= AMaximum)
        AValue = static_cast<T>(*value);
    else
        AErrors.push_back(IgnoredSetting(AKey, AText));
}

} // namespace

TRelayOptions RelayOptionsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors)
{
    TRelayOptions options;
    if (!ARec.ListenAddress.empty()) {
        asio::error_code ec;
        const auto address = asio::ip::make_address(ARec.ListenAddress, ec);
        if (ec)
            AErrors.push_back(IgnoredSetting("ListenAddress", ARec.ListenAddress));
        else
            options.ListenAddress = address;
    }
    ReadWholeNumber("MaxConnections", ARec.MaxConnections, 1, options.MaxConnections, AErrors);
    ReadWholeNumber("IdleTimeout", ARec.IdleTimeout, 1, options.IdleTimeoutSeconds, AErrors);
    ReadWholeNumber("ConnectTimeout", ARec.ConnectTimeout, 1, options.ConnectTimeoutSeconds, AErrors);
    ReadWholeNumber("NegotiationTimeout", ARec.NegotiationTimeout, 1, options.NegotiationTimeoutSeconds, AErrors);
    ReadWholeNumber("KeepAlive", ARec.KeepAlive, 0, options.KeepAliveSeconds, AErrors, MaxKeepAliveSeconds);
    return options;
}
