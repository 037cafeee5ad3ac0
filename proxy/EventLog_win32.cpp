#include "EventLog.h"

#include <windows.h>

#include <utility>

#include "Registry_win32.h"
#include "platform/WideText_win32.h"

// The Windows event log. The message file of the source (the executable, ferrolink_messages.mc)
// has message 1 = "%1", so every entry shows exactly the string it carries.

namespace {

constexpr DWORD TextMessageId = 1;
constexpr WORD NoCategory = 0;
constexpr DWORD AllEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
const std::string SourcesKey = "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\";

WORD EventType(TEventType AType)
{
    switch (AType) {
    case TEventType::etError:
        return EVENTLOG_ERROR_TYPE;
    case TEventType::etWarning:
        return EVENTLOG_WARNING_TYPE;
    case TEventType::etInformation:
        break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

HANDLE Handle(void* AHandle)
{
    return static_cast<HANDLE>(AHandle);
}

} // namespace

TEventLog::TEventLog(std::string ASource)
    : FSource(std::move(ASource)), FHandle(RegisterEventSourceW(nullptr, platform::Utf8ToWide(FSource).c_str()))
{
}

TEventLog::~TEventLog()
{
    if (FHandle)
        DeregisterEventSource(Handle(FHandle));
}

void TEventLog::LogMessage(const std::string& AText, TEventType AType)
{
    // An event log that cannot be reached loses the entry; errors also go to standard error.
    if (!FHandle)
        return;
    const std::wstring text = platform::Utf8ToWide(AText);
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(Handle(FHandle), EventType(AType), NoCategory, TextMessageId, nullptr, 1, 0, strings, nullptr);
}

void TEventLog::InstallSource(const std::string& ASource, const std::string& AMessageFile)
{
    TRegistryKey key = TRegistryKey::Create(HKEY_LOCAL_MACHINE, SourcesKey + ASource);
    key.WriteString("EventMessageFile", AMessageFile);
    key.WriteInteger("TypesSupported", AllEventTypes);
}

void TEventLog::RemoveSource(const std::string& ASource)
{
    TRegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, SourcesKey + ASource);
}
