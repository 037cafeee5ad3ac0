#include "EventLog.h"

#include <syslog.h>

#include <utility>

// syslog (the journal on a systemd machine) under the source's name, facility daemon.

namespace {

int Priority(TEventType AType)
{
    switch (AType) {
    case TEventType::etError:
        return LOG_ERR;
    case TEventType::etWarning:
        return LOG_WARNING;
    case TEventType::etInformation:
        break;
    }
    return LOG_INFO;
}

} // namespace

TEventLog::TEventLog(std::string ASource) : FSource(std::move(ASource))
{
    // openlog keeps the pointer, not a copy: FSource lives as long as the log is open.
    openlog(FSource.c_str(), LOG_PID, LOG_DAEMON);
}

TEventLog::~TEventLog()
{
    closelog();
}

void TEventLog::LogMessage(const std::string& AText, TEventType AType)
{
    syslog(LOG_DAEMON | Priority(AType), "%s", AText.c_str());
}

// syslog takes any identifier without registration.
void TEventLog::InstallSource(const std::string&, const std::string&)
{
}

void TEventLog::RemoveSource(const std::string&)
{
}
