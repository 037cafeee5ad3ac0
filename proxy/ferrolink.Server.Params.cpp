/*
 * Loads and stores the service settings in the "settings" section of an ini file through TIniFile,
 * and checks the log limit values. TServerParams holds one field per key, filled by UpdateSettings
 * and written by SaveSettings. ReadServerParams copies a fresh read into a TServerParamsRec.
 * LogLimitsFromSettings turns the two log limit strings into numbers and reports the values it
 * drops.
 */
#include "ferrolink.Server.Params.h"

namespace {

constexpr const char* ServerPortKey = "ServerPort";
constexpr const char* LogKey = "Log";
constexpr const char* LogExKey = "LogEx";
constexpr const char* LogFileKey = "LogFile";
constexpr const char* AllowedClientsKey = "AllowedClients";
constexpr const char* ListenAddressKey = "ListenAddress";
constexpr const char* MaxConnectionsKey = "MaxConnections";
constexpr const char* IdleTimeoutKey = "IdleTimeout";
constexpr const char* ConnectTimeoutKey = "ConnectTimeout";
constexpr const char* NegotiationTimeoutKey = "NegotiationTimeout";
constexpr const char* KeepAliveKey = "KeepAlive";
constexpr const char* LogMaxSizeKey = "LogMaxSize";
constexpr const char* LogMaxFilesKey = "LogMaxFiles";

} // namespace

// Only the file object is made here; no key is read until UpdateSettings.
TServerParams::TServerParams(const std::string& AFileName) : FIniSettings(std::make_unique<TIniFile>(AFileName))
{
}

void TServerParams::UpdateSettings()
{
    // The port, the two log switches and the log file name are read with defaults; the other keys
    // stay as text, and empty means unset.
    FServerPort = FIniSettings->ReadInteger(SettingsSection, ServerPortKey, DefaultServerPort);
    FLogEnabled = FIniSettings->ReadBool(SettingsSection, LogKey, false);
    FLogEx = FIniSettings->ReadBool(SettingsSection, LogExKey, false);
    FLogFileName = FIniSettings->ReadString(SettingsSection, LogFileKey, DefaultLogFileName);
    FAllowedClients = FIniSettings->ReadString(SettingsSection, AllowedClientsKey, "");
    FListenAddress = FIniSettings->ReadString(SettingsSection, ListenAddressKey, "");
    FMaxConnections = FIniSettings->ReadString(SettingsSection, MaxConnectionsKey, "");
    FIdleTimeout = FIniSettings->ReadString(SettingsSection, IdleTimeoutKey, "");
    FConnectTimeout = FIniSettings->ReadString(SettingsSection, ConnectTimeoutKey, "");
    FNegotiationTimeout = FIniSettings->ReadString(SettingsSection, NegotiationTimeoutKey, "");
    FKeepAlive = FIniSettings->ReadString(SettingsSection, KeepAliveKey, "");
    FLogMaxSize = FIniSettings->ReadString(SettingsSection, LogMaxSizeKey, "");
    FLogMaxFiles = FIniSettings->ReadString(SettingsSection, LogMaxFilesKey, "");
}

void TServerParams::SaveSettings()
{
    // These four keys are always written, with the switches as "1" or "0".
    TIniValues values{
        {ServerPortKey, std::to_string(FServerPort)},
        {LogKey, FLogEnabled ? "1" : "0"},
        {LogExKey, FLogEx ? "1" : "0"},
        {LogFileKey, FLogFileName},
    };
    const std::pair<const char*, const std::string*> optional[] = {
        {AllowedClientsKey, &FAllowedClients}, {ListenAddressKey, &FListenAddress},
        {MaxConnectionsKey, &FMaxConnections}, {IdleTimeoutKey, &FIdleTimeout},
        {ConnectTimeoutKey, &FConnectTimeout}, {NegotiationTimeoutKey, &FNegotiationTimeout},
        {KeepAliveKey, &FKeepAlive},           {LogMaxSizeKey, &FLogMaxSize},
        {LogMaxFilesKey, &FLogMaxFiles},
    };
    // An optional key whose value is empty is left out of the written section, so clearing a value
    // drops its key.
    for (const auto& [key, value] : optional)
        if (!value->empty())
            values.emplace_back(key, *value);
    FIniSettings->WriteSection(SettingsSection, values);
}

void ReadServerParams(TServerParamsRec& ARec, const std::string& AFileName)
{
    // A new TServerParams reads the file once per call; nothing is kept between calls.
    TServerParams params(AFileName);
    params.UpdateSettings();
    ARec.Port = params.ServerPort();
    ARec.Log = params.LogEnabled();
    ARec.LogEx = params.LogEx();
    ARec.LogFileName = params.LogFileName();
    ARec.AllowedClients = params.AllowedClients();
    ARec.ListenAddress = params.ListenAddress();
    ARec.MaxConnections = params.MaxConnections();
    ARec.IdleTimeout = params.IdleTimeout();
    ARec.ConnectTimeout = params.ConnectTimeout();
    ARec.NegotiationTimeout = params.NegotiationTimeout();
    ARec.KeepAlive = params.KeepAlive();
    ARec.LogMaxSize = params.LogMaxSize();
    ARec.LogMaxFiles = params.LogMaxFiles();
}

std::optional<std::int32_t> SettingAtLeast(const std::string& AText, std::int32_t AMinimum)
{
    // StrToIntDef answers its default for text that is no integer; two defaults tell it apart
    // from a number that happens to equal one of them.
    const std::int32_t value = StrToIntDef(AText, AMinimum - 1);
    // With AMinimum 1: "5" gives 5 from both calls; "abc" gives the default 0, which is below the
    // minimum; "0" parses as 0 and is also refused.
    if (value < AMinimum || StrToIntDef(AText, AMinimum - 2) != value)
        return std::nullopt;
    return value;
}

std::string IgnoredSetting(const char* AKey, const std::string& AValue)
{
    return std::string(AKey) + ": ignored value: " + AValue;
}

TLogLimits LogLimitsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors)
{
    // An empty key is simply unset and adds no message; a key that is set either reads as at least
    // 1 or is named in AErrors.
    const auto read = [&](const char* AKey, const std::string& AText) -> std::optional<std::int32_t> {
        if (AText.empty())
            return std::nullopt;
        const auto value = SettingAtLeast(AText, 1);
        if (!value)
            AErrors.push_back(IgnoredSetting(AKey, AText));
        return value;
    };
    // For LogMaxSize "10" with LogMaxFiles empty, size is 10 and files is nothing, so the pairing
    // message is added and the result is 0 and 0.
    const auto size = read(LogMaxSizeKey, ARec.LogMaxSize);
    const auto files = read(LogMaxFilesKey, ARec.LogMaxFiles);
    // Either alone would look like a bounded log and not be one.
    if (size && !files && ARec.LogMaxFiles.empty())
        AErrors.push_back(std::string(LogMaxSizeKey) + ": ignored without " + LogMaxFilesKey);
    // A key that is set but unreadable already has its ignored-value line, so the pairing message
    // comes only when the other key is empty.
    if (files && !size && ARec.LogMaxSize.empty())
        AErrors.push_back(std::string(LogMaxFilesKey) + ": ignored without " + LogMaxSizeKey);
    // Any missing value gives the default 0 and 0, which means no rotation.
    if (!size || !files)
        return {};
    return {*size, *files};
}
