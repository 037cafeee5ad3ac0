#pragma once

// A dotted unit name of the system's own naming: the service settings (TServerParams).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "untLogger.h"

inline constexpr const char* SettingsSection = "settings";
inline constexpr std::int32_t DefaultServerPort = 1080;
inline constexpr const char* DefaultLogFileName = "Log.txt";

// The settings snapshot the service keeps.
struct TServerParamsRec {
    std::int32_t Port = DefaultServerPort;
    bool Log = false;
    bool LogEx = false;
    std::string LogFileName = DefaultLogFileName;
    // Optional key "AllowedClients": extra client address ranges ("192.0.2.0/24, 2001:db8::/32")
    // or "any" for every address; empty keeps the local-network default.
    std::string AllowedClients;
    // Optional keys, kept as written and read when the server starts (see RelayOptions.h);
    // empty keeps today's behaviour: "ListenAddress" (every address), "MaxConnections" (no
    // limit), "IdleTimeout" in seconds (idle connections stay).
    std::string ListenAddress;
    std::string MaxConnections;
    std::string IdleTimeout;
    // "ConnectTimeout" and "NegotiationTimeout" in seconds (30 each when empty), "KeepAlive" in
    // seconds of quiet before the first probe (60 when empty, 0: none).
    std::string ConnectTimeout;
    std::string NegotiationTimeout;
    std::string KeepAlive;
    // "LogMaxSize" in MiB and "LogMaxFiles", the old files kept: the log rotates only when both
    // are set (see LogLimitsFromSettings).
    std::string LogMaxSize;
    std::string LogMaxFiles;

    bool operator==(const TServerParamsRec&) const = default;
};

// Reads and writes the "settings" section of ferrolink.ini.
class TServerParams {
public:
    explicit TServerParams(const std::string& AFileName);

    // Reads every key into the fields, with the defaults for what is missing or unreadable.
    void UpdateSettings();
    // Rewrites the section in one change of the file: ServerPort, Log, LogEx, LogFile (and
    // each optional key that is set); other sections stay as they were. Raises EFerrolinkError when
    // the file cannot be written.
    void SaveSettings();

    std::int32_t ServerPort() const { return FServerPort; }
    void SetServerPort(std::int32_t AValue) { FServerPort = AValue; }
    bool LogEnabled() const { return FLogEnabled; }
    void SetLogEnabled(bool AValue) { FLogEnabled = AValue; }
    const std::string& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const std::string& AValue) { FLogFileName = AValue; }
    bool LogEx() const { return FLogEx; }
    void SetLogEx(bool AValue) { FLogEx = AValue; }
    const std::string& AllowedClients() const { return FAllowedClients; }
    void SetAllowedClients(const std::string& AValue) { FAllowedClients = AValue; }
    const std::string& ListenAddress() const { return FListenAddress; }
    void SetListenAddress(const std::string& AValue) { FListenAddress = AValue; }
    const std::string& MaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(const std::string& AValue) { FMaxConnections = AValue; }
    const std::string& IdleTimeout() const { return FIdleTimeout; }
    void SetIdleTimeout(const std::string& AValue) { FIdleTimeout = AValue; }
    const std::string& ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(const std::string& AValue) { FConnectTimeout = AValue; }
    const std::string& NegotiationTimeout() const { return FNegotiationTimeout; }
    void SetNegotiationTimeout(const std::string& AValue) { FNegotiationTimeout = AValue; }
    const std::string& KeepAlive() const { return FKeepAlive; }
    void SetKeepAlive(const std::string& AValue) { FKeepAlive = AValue; }
    const std::string& LogMaxSize() const { return FLogMaxSize; }
    void SetLogMaxSize(const std::string& AValue) { FLogMaxSize = AValue; }
    const std::string& LogMaxFiles() const { return FLogMaxFiles; }
    void SetLogMaxFiles(const std::string& AValue) { FLogMaxFiles = AValue; }

private:
    std::unique_ptr<TIniFile> FIniSettings;
    bool FLogEnabled = false;
    std::string FLogFileName = DefaultLogFileName;
    std::int32_t FServerPort = DefaultServerPort;
    TLogger FLogger{"TServerParams"};
    bool FLogEx = false;
    std::string FAllowedClients;
    std::string FListenAddress;
    std::string FMaxConnections;
    std::string FIdleTimeout;
    std::string FConnectTimeout;
    std::string FNegotiationTimeout;
    std::string FKeepAlive;
    std::string FLogMaxSize;
    std::string FLogMaxFiles;
};

// Fills ARec from the settings file AFileName; a missing or unreadable file gives the defaults.
void ReadServerParams(TServerParamsRec& ARec, const std::string& AFileName);

// AText as a whole number of at least AMinimum, read as the settings file reads integers; nothing
// when it is not one.
std::optional<std::int32_t> SettingAtLeast(const std::string& AText, std::int32_t AMinimum);
// "<key>: ignored value: <value>", the log line of a value that cannot be read.
std::string IgnoredSetting(const char* AKey, const std::string& AValue);

// The log file's size limit in MiB and the number of old files it keeps; 0 and 0 (no rotation)
// unless both keys are set.
struct TLogLimits {
    std::int32_t MaxFileSizeMiB = 0;
    std::int32_t MaxFileCount = 0;
};

// The limits ARec asks for. A value that is not a whole number of at least 1 is left out, so that
// the log grows as it would without the key, and named in AErrors as "<key>: ignored value:
// <value>"; so is one of the two keys without the other.
TLogLimits LogLimitsFromSettings(const TServerParamsRec& ARec, std::vector<std::string>& AErrors);
