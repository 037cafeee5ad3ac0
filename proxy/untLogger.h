#pragma once

#include <exception>
#include <string>
#include <string_view>

inline constexpr const char* LogChannel = "Log";
inline constexpr const char* LogExChannel = "LogEx";

// Connection events and errors of the relay, on channel "Log".
void PostLog(const std::string& AText);
// Transfer sizes of the relay, on channel "LogEx".
void PostLogEx(const std::string& AText);
// Whether anyone reads the channel, so that a text for it is worth making.
bool LogWanted();
bool LogExWanted();

// A logger that prefixes its texts with a name and writes byte data as lines of hex numbers.
class TLogger {
public:
    explicit TLogger(std::string AName);

    void Info(std::string_view AMessage) const;
    void Debug(std::string_view AMessage) const;
    void Error(std::string_view AMessage) const;
    void Error(std::string_view AMessage, const std::exception& AErr) const;
    void WriteMethodName(std::string_view AMethodName) const;
    void WriteMethodValue(std::string_view AMethodName, std::string_view AValue) const;
    void WriteSeparator() const;
    void WriteRxData(std::string_view AData) const;
    void WriteTxData(std::string_view AData) const;
    // Lines of 20 bytes each: APrefix + "45 0A ..."; empty data writes the prefix alone.
    void WriteData(std::string_view APrefix, std::string_view AData) const;

private:
    std::string FName;
};
