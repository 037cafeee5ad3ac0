/*
 * Writes leveled, timestamped lines to one log file, converted with Utf8ToAnsi and ending in CRLF,
 * and rotates it into numbered files once it grows past a size limit. The file opens lazily on the
 * first write after a close; SetEnabled, SetFileName and Reopen only close it, and the next write
 * reopens FFileName. FLock guards the name, limits, flag and handle. The text of a line is
 * formatted before the lock is taken, so only the write and any rotation are serialized.
 */
#include "log/LogFile.h"

#include "log/LogFileIo.h"
#include "platform/AnsiCodePage.h"
#include "platform/ErrorText.h"
#include "platform/LocalTime.h"
#include "platform/ThreadId.h"

#include <fmt/format.h>

namespace {

constexpr std::int64_t Mebibyte = 1048576;

// Merges the lambdas given to std::visit into one visitor; the deduction guide lets
// TOverloaded{...} deduce its bases.
template <class... Ts>
struct TOverloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
TOverloaded(Ts...) -> TOverloaded<Ts...>;

} // namespace

TLogFile::TLogFile() = default;

TLogFile::~TLogFile()
{
    std::lock_guard guard(FLock);
    CloseFile();
}

bool TLogFile::Enabled() const
{
    std::lock_guard guard(FLock);
    return FEnabled;
}

// FEnabledHint mirrors FEnabled for readers that do not take the lock; with relaxed order it may
// lag, and WriteText rechecks FEnabled under the lock.
void TLogFile::SetEnabled(bool AValue)
{
    std::lock_guard guard(FLock);
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    FEnabledHint.store(AValue, std::memory_order_relaxed);
    CloseFile();
}

std::string TLogFile::FileName() const
{
    std::lock_guard guard(FLock);
    return FFileName;
}

// Closing here makes the next write open the new name; the old file is left as it is.
void TLogFile::SetFileName(const std::string& AValue)
{
    std::lock_guard guard(FLock);
    if (AValue == FFileName)
        return;
    CloseFile();
    FFileName = AValue;
}

void TLogFile::Reopen()
{
    std::lock_guard guard(FLock);
    CloseFile();
}

std::int32_t TLogFile::MaxFileSize() const
{
    std::lock_guard guard(FLock);
    return FMaxFileSize;
}

void TLogFile::SetMaxFileSize(std::int32_t AValue)
{
    std::lock_guard guard(FLock);
    FMaxFileSize = AValue;
}

std::int32_t TLogFile::MaxFileCount() const
{
    std::lock_guard guard(FLock);
    return FMaxFileCount;
}

void TLogFile::SetMaxFileCount(std::int32_t AValue)
{
    std::lock_guard guard(FLock);
    FMaxFileCount = AValue;
}

// Format is day.month.year hour:minute:second.milliseconds, zero-padded to fixed widths.
std::string TLogFile::GetTimeStamp()
{
    const platform::TLocalTimeStamp now = platform::LocalTimeStamp();
    return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}.{:03d}", now.Day, now.Month, now.Year, now.Hour,
                       now.Minute, now.Second, now.Millisecond);
}

// The thread id is zero-padded to eight digits, giving a line such as "[stamp] [00001234] [ INFO]
// text".
std::string TLogFile::GetLineHeader()
{
    return fmt::format("[{}] [{:08d}] ", GetTimeStamp(), platform::CurrentThreadId());
}

void TLogFile::Trace(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[TRACE] {}", AData));
}

void TLogFile::Debug(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}", AData));
}

// Level tags are padded to five characters so that the message text starts in the same column on
// every line.
void TLogFile::Info(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[ INFO] {}", AData));
}

void TLogFile::Warning(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[ WARN] {}", AData));
}

void TLogFile::Error(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {}", AData));
}

void TLogFile::Critical(std::string_view AData)
{
    if (MayWrite())
        WriteLine(fmt::format("[ CRIT] {}", AData));
}

void TLogFile::Error(std::string_view AData, const std::exception& AE)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {} {}", AData, platform::ExceptionText(AE)));
}

void TLogFile::Info(std::string_view AData, const TVariantArray& AParams)
{
    if (MayWrite())
        WriteLine(fmt::format("[ INFO] {}{}", AData, FormatParams(AParams)));
}

void TLogFile::Trace(std::string_view AData, const TVariantArray& AParams)
{
    if (MayWrite())
        WriteLine(fmt::format("[TRACE] {}{}", AData, FormatParams(AParams)));
}

void TLogFile::Error(std::string_view AData, const TVariantArray& AParams)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {}{}", AData, FormatParams(AParams)));
}

void TLogFile::Debug(std::string_view AData, const TVariantArray& AParams)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}{}", AData, FormatParams(AParams)));
}

void TLogFile::Debug(std::string_view AData, const TLogValue& AResult)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}={}", AData, FormatValue(AResult)));
}

void TLogFile::Debug(std::string_view AData, const TVariantArray& AParams, const TLogValue& AResult)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}{}={}", AData, FormatParams(AParams), FormatValue(AResult)));
}

// The initializer-list overloads build a TVariantArray and forward, so both call forms produce the
// same text.
void TLogFile::Info(std::string_view AData, std::initializer_list<TLogValue> AParams)
{
    Info(AData, TVariantArray(AParams));
}

void TLogFile::Trace(std::string_view AData, std::initializer_list<TLogValue> AParams)
{
    Trace(AData, TVariantArray(AParams));
}

void TLogFile::Error(std::string_view AData, std::initializer_list<TLogValue> AParams)
{
    Error(AData, TVariantArray(AParams));
}

void TLogFile::Debug(std::string_view AData, std::initializer_list<TLogValue> AParams)
{
    Debug(AData, TVariantArray(AParams));
}

void TLogFile::Debug(std::string_view AData, std::initializer_list<TLogValue> AParams, const TLogValue& AResult)
{
    Debug(AData, TVariantArray(AParams), AResult);
}

// An empty array gives "()"; values are separated by ", ".
std::string TLogFile::FormatParams(const TVariantArray& AParams)
{
    std::string result = "(";
    for (std::size_t i = 0; i < AParams.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += FormatValue(AParams[i]);
    }
    result += ')';
    return result;
}

// Booleans print as True/False, null as NULL, pointers as decimal integers and strings through
// QuoteText.
std::string TLogFile::FormatValue(const TLogValue& AValue)
{
    return std::visit(TOverloaded{
                          [](TLogNull) -> std::string { return "NULL"; },
                          [](bool AItem) -> std::string { return AItem ? "True" : "False"; },
                          [](std::int64_t AItem) { return fmt::format("{}", AItem); },
                          [](std::uint64_t AItem) { return fmt::format("{}", AItem); },
                          [](double AItem) { return fmt::format("{}", AItem); },
                          [](const std::string& AItem) { return QuoteText(AItem); },
                          [](const void* AItem) { return fmt::format("{}", reinterpret_cast<std::uintptr_t>(AItem)); },
                      },
                      AValue.AsVariant());
}

// Printable runs go inside single quotes and each byte below 32 becomes #$ with two hex digits, so
// "ab\ncd" becomes 'ab'#$0A'cd'. Bytes of 128 and above count as printable, so UTF-8 text stays
// quoted.
std::string TLogFile::QuoteText(std::string_view AText)
{
    if (AText.empty())
        return "''";
    std::string result;
    result.reserve(AText.size() + 2);
    bool quoted = false;
    for (const char c : AText) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32) {
            if (!quoted)
                result += '\'';
            quoted = true;
            result += c;
        } else {
            if (quoted)
                result += '\'';
            quoted = false;
            result += fmt::format("#${:02X}", code);
        }
    }
    if (quoted)
        result += '\'';
    return result;
}

void TLogFile::WriteLine(std::string_view ALevelAndText)
{
    std::string line = GetLineHeader();
    line.append(ALevelAndText);
    line.append("\r\n");
    WriteText(line);
}

// If the open fails the line is dropped; FHandle stays invalid, so the next line retries.
void TLogFile::WriteText(const std::string& ALine)
{
    std::lock_guard guard(FLock);
    if (!FEnabled)
        return;
    const std::string bytes = platform::Utf8ToAnsi(ALine);
    if (FHandle == logfile_io::InvalidHandle)
        OpenFile();
    if (FHandle == logfile_io::InvalidHandle)
        return;                           // the line is lost; the next one tries to open the file again
    logfile_io::WriteLog(FHandle, bytes); // a failed write loses the line, nothing more
    // The limit is in mebibytes and is multiplied as a 64-bit value: 10 means rotation once the
    // file exceeds 10485760 bytes; 0 or less never rotates.
    if (FMaxFileSize > 0 && logfile_io::LogSize(FHandle) > FMaxFileSize * Mebibyte)
        Rotate();
}

void TLogFile::OpenFile()
{
    const std::string folder = logfile_io::ExtractFileDir(FFileName);
    if (!folder.empty() && !logfile_io::DirectoryExists(folder))
        logfile_io::CreateDir(folder); // when this fails, so does the open below
    FHandle = logfile_io::OpenLog(FFileName);
}

void TLogFile::CloseFile()
{
    if (FHandle == logfile_io::InvalidHandle)
        return;
    logfile_io::CloseLog(FHandle);
    FHandle = logfile_io::InvalidHandle;
}

// With count 3 and name f, this deletes f.3 and f.3.log, shifts f.2.log to f.3.log and f.1.log to
// f.2.log, moves f to f.1.log and reopens f empty. A count of 0 or less skips rotation, and the
// file keeps growing.
void TLogFile::Rotate()
{
    const std::int32_t count = FMaxFileCount;
    if (count <= 0)
        return;
    const std::string& f = FFileName;
    auto numbered = [&f](std::int32_t ANumber) { return fmt::format("{}.{}.log", f, ANumber); };

    // Failed deletes and renames are ignored: at worst the current file is reopened and grows on.
    logfile_io::DeleteFile(fmt::format("{}.{}", f, count));
    logfile_io::DeleteFile(numbered(count));
    // Renaming runs from the highest number down so that no rename overwrites a file that has not
    // yet moved.
    for (std::int32_t i = count - 1; i >= 1; --i) {
        if (logfile_io::FileExists(numbered(i)))
            logfile_io::RenameFile(numbered(i), numbered(i + 1));
    }
    CloseFile();
    // The handle is closed first so the current file can be moved while nothing holds it open.
    logfile_io::MoveLogAside(f, numbered(1));
    OpenFile();
}

// A function-local static, created on first use and destroyed at program exit, when its destructor
// closes the file under the lock.
TLogFile& GlobalLogFile()
{
    static TLogFile instance;
    return instance;
}
