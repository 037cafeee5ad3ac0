#pragma once

#include <string>

// Kinds of entries in the system's event log.
enum class TEventType { etError, etWarning, etInformation };

// The system's event log as seen by one source (the service's name). Every entry carries its text
// exactly as given. Keep one instance per process: the platform's log keeps one identity.
class TEventLog {
public:
    explicit TEventLog(std::string ASource);
    ~TEventLog();
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    void LogMessage(const std::string& AText, TEventType AType);

    // Makes the system know ASource as a source whose message texts live in AMessageFile, and
    // forgets it again. Where the system needs no registration these do nothing.
    static void InstallSource(const std::string& ASource, const std::string& AMessageFile);
    static void RemoveSource(const std::string& ASource);

private:
    std::string FSource;
    // The system's handle of the source, where the platform has one (syslog has none).
    [[maybe_unused]] void* FHandle = nullptr;
};
