#include "ferrolink.Server.Params.h"

namespace {

constexpr const char* ServerPortKey = "ServerPort";
constexpr const char* LogKey = "Log";
constexpr const char* LogExKey = "LogEx";
constexpr const char* LogFileKey = "LogFile";
constexpr const char* AllowedClientsKey = "AllowedClients";

} // namespace

TServerParams::TServerParams(const std::string& AFileName) : FIniSettings(std::make_unique<TIniFile>(AFileName)) {}

void TServerParams::UpdateSettings()
{
    FServerPort = FIniSettings->ReadInteger(SettingsSection, ServerPortKey, DefaultServerPort);
    FLogEnabled = FIniSettings->ReadBool(SettingsSection, LogKey, false);
    FLogEx = FIniSettings->ReadBool(SettingsSection, LogExKey, false);
    FLogFileName = FIniSettings->ReadString(SettingsSection, LogFileKey, DefaultLogFileName);
    FAllowedClients = FIniSettings->ReadString(SettingsSection, AllowedClientsKey, "");
}

void TServerParams::SaveSettings()
{
    TIniValues values{
        {ServerPortKey, std::to_string(FServerPort)},
        {LogKey, FLogEnabled ? "1" : "0"},
        {LogExKey, FLogEx ? "1" : "0"},
        {LogFileKey, FLogFileName},
    };
    if (!FAllowedClients.empty())
        values.emplace_back(AllowedClientsKey, FAllowedClients);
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
}
