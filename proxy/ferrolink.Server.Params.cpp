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

} // namespace

TServerParams::TServerParams(const std::string& AFileName) : FIniSettings(std::make_unique<TIniFile>(AFileName))
{
}

void TServerParams::UpdateSettings()
{
    FServerPort = FIniSettings->ReadInteger(SettingsSection, ServerPortKey, DefaultServerPort);
    FLogEnabled = FIniSettings->ReadBool(SettingsSection, LogKey, false);
    FLogEx = FIniSettings->ReadBool(SettingsSection, LogExKey, false);
    FLogFileName = FIniSettings->ReadString(SettingsSection, LogFileKey, DefaultLogFileName);
    FAllowedClients = FIniSettings->ReadString(SettingsSection, AllowedClientsKey, "");
    FListenAddress = FIniSettings->ReadString(SettingsSection, ListenAddressKey, "");
    FMaxConnections = FIniSettings->ReadString(SettingsSection, MaxConnectionsKey, "");
    FIdleTimeout = FIniSettings->ReadString(SettingsSection, IdleTimeoutKey, "");
}

void TServerParams::SaveSettings()
{
    TIniValues values{
        {ServerPortKey, std::to_string(FServerPort)},
        {LogKey, FLogEnabled ? "1" : "0"},
        {LogExKey, FLogEx ? "1" : "0"},
        {LogFileKey, FLogFileName},
    };
    const std::pair<const char*, const std::string*> optional[] = {
        {AllowedClientsKey, &FAllowedClients},
        {ListenAddressKey, &FListenAddress},
        {MaxConnectionsKey, &FMaxConnections},
        {IdleTimeoutKey, &FIdleTimeout},
    };
    for (const auto& [key, value] : optional)
        if (!value->empty())
            values.emplace_back(key, *value);
    FIniSettings->WriteSection(SettingsSection, values);
}

void ReadServerParams(TServerParamsRec& ARec, const std::string& AFileName)
{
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
}
