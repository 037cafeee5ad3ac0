#include "log/LogFile.h"

#include "log/LogFileIo.h"
#include "platform/AnsiCodePage.h"
#include "platform/LocalTime.h"
#include "platform/ThreadId.h"

#include <fmt/format.h>

namespace {

constexpr std::int64_t Mebibyte = 1048576;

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
    std::lock_guard Guard(FLock);
    CloseFile();
}

bool TLogFile::Enabled() const
{
    std::lock_guard Guard(FLock);
    return FEnabled;
}

void TLogFile::SetEnabled(bool AValue)
{
    std::lock_guard Guard(FLock);
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    FEnabledHint.store(AValue, std::memory_order_relaxed);
    CloseFile();
}

std::string TLogFile::FileName() const
{
    std::lock_guard Guard(FLock);
    return FFileName;
}

void TLogFile::SetFileName(const std::string& AValue)
{
    std::lock_guard Guard(FLock);
    if (AValue == FFileName)
        return;
    CloseFile();
    FFileName = AValue;
}

std::int32_t TLogFile::MaxFileSize() const
{
    std::lock_guard Guard(FLock);
    return FMaxFileSize;
}

void TLogFile::SetMaxFileSize(std::int32_t AValue)
{
    std::lock_guard Guard(FLock);
    FMaxFileSize = AValue;
}

std::int32_t TLogFile::MaxFileCount() const
{
    std::lock_guard Guard(FLock);
    return FMaxFileCount;
}

void TLogFile::SetMaxFileCount(std::int32_t AValue)
{
    std::lock_guard Guard(FLock);
    FMaxFileCount = AValue;
}

std::string TLogFile::GetTimeStamp()
{
    const platform::TLocalTimeStamp Now = platform::LocalTimeStamp();
    return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}.{:03d}", Now.Day, Now.Month, Now.Year, Now.Hour,
                       Now.Minute, Now.Second, Now.Millisecond);
}

std::string TLogFile::GetLineHeader()
{
    return fmt::format("[{}] [{:08d}] ", GetTimeStamp(), platform::CurrentThreadId());
}

void TLogFile::Trace(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[TRACE] {}", Data));
}

void TLogFile::Debug(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}", Data));
}

void TLogFile::Info(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[ INFO] {}", Data));
}

void TLogFile::Warning(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[ WARN] {}", Data));
}

void TLogFile::Error(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {}", Data));
}

void TLogFile::Critical(std::string_view Data)
{
    if (MayWrite())
        WriteLine(fmt::format("[ CRIT] {}", Data));
}

void TLogFile::Error(std::string_view Data, const std::exception& E)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {} {}", Data, E.what()));
}

void TLogFile::Info(std::string_view Data, const TVariantArray& Params)
{
    if (MayWrite())
        WriteLine(fmt::format("[ INFO] {}{}", Data, FormatParams(Params)));
}

void TLogFile::Trace(std::string_view Data, const TVariantArray& Params)
{
    if (MayWrite())
        WriteLine(fmt::format("[TRACE] {}{}", Data, FormatParams(Params)));
}

void TLogFile::Error(std::string_view Data, const TVariantArray& Params)
{
    if (MayWrite())
        WriteLine(fmt::format("[ERROR] {}{}", Data, FormatParams(Params)));
}

void TLogFile::Debug(std::string_view Data, const TVariantArray& Params)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}{}", Data, FormatParams(Params)));
}

void TLogFile::Debug(std::string_view Data, const TLogValue& Result)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}={}", Data, FormatValue(Result)));
}

void TLogFile::Debug(std::string_view Data, const TVariantArray& Params, const TLogValue& Result)
{
    if (MayWrite())
        WriteLine(fmt::format("[DEBUG] {}{}={}", Data, FormatParams(Params), FormatValue(Result)));
}

void TLogFile::Info(std::string_view Data, std::initializer_list<TLogValue> Params)
{
    Info(Data, TVariantArray(Params));
}

void TLogFile::Trace(std::string_view Data, std::initializer_list<TLogValue> Params)
{
    Trace(Data, TVariantArray(Params));
}

void TLogFile::Error(std::string_view Data, std::initializer_list<TLogValue> Params)
{
    Error(Data, TVariantArray(Params));
}

void TLogFile::Debug(std::string_view Data, std::initializer_list<TLogValue> Params)
{
    Debug(Data, TVariantArray(Params));
}

void TLogFile::Debug(std::string_view Data, std::initializer_list<TLogValue> Params, const TLogValue& Result)
{
    Debug(Data, TVariantArray(Params), Result);
}

std::string TLogFile::FormatParams(const TVariantArray& Params)
{
    std::string Result = "(";
    for (std::size_t I = 0; I < Params.size(); ++I) {
        if (I > 0)
            Result += ", ";
        Result += FormatValue(Params[I]);
    }
    Result += ')';
    return Result;
}

std::string TLogFile::FormatValue(const TLogValue& Value)
{
    return std::visit(
        TOverloaded{
            [](TLogNull) -> std::string { return "NULL"; },
            [](bool AValue) -> std::string { return AValue ? "True" : "False"; },
            [](std::int64_t AValue) { return fmt::format("{}", AValue); },
            [](std::uint64_t AValue) { return fmt::format("{}", AValue); },
            [](double AValue) { return fmt::format("{}", AValue); },
            [](const std::string& AValue) { return QuoteText(AValue); },
            [](const void* AValue) { return fmt::format("{}", reinterpret_cast<std::uintptr_t>(AValue)); },
        },
        Value.AsVariant());
}

std::string TLogFile::QuoteText(std::string_view Text)
{
    if (Text.empty())
        return "''";
    std::string Result;
    Result.reserve(Text.size() + 2);
    bool Quoted = false;
    for (const char C : Text) {
        const auto Code = static_cast<unsigned char>(C);
        if (Code >= 32) {
            if (!Quoted)
                Result += '\'';
            Quoted = true;
            Result += C;
        } else {
            if (Quoted)
                Result += '\'';
            Quoted = false;
            Result += fmt::format("#${:02X}", Code);
        }
    }
    if (Quoted)
        Result += '\'';
    return Result;
}

void TLogFile::WriteLine(std::string_view ALevelAndText)
{
    std::string Line = GetLineHeader();
    Line.append(ALevelAndText);
    Line.append("\r\n");
    WriteText(Line);
}

void TLogFile::WriteText(const std::string& ALine)
{
    std::lock_guard Guard(FLock);
    if (!FEnabled)
        return;
    const std::string Bytes = platform::Utf8ToAnsi(ALine);
    if (FHandle == logfile_io::InvalidHandle)
        OpenFile();
    if (FHandle == logfile_io::InvalidHandle)
        return;                           // the line is lost; the next one tries to open the file again
    logfile_io::WriteLog(FHandle, Bytes); // a failed write loses the line, nothing more
    if (FMaxFileSize > 0 && logfile_io::LogSize(FHandle) > FMaxFileSize * Mebibyte)
        Rotate();
}

void TLogFile::OpenFile()
{
    const std::string Folder = logfile_io::ExtractFileDir(FFileName);
    if (!Folder.empty() && !logfile_io::DirectoryExists(Folder))
        logfile_io::CreateDir(Folder); // when this fails, so does the open below
    FHandle = logfile_io::OpenLog(FFileName);
}

void TLogFile::CloseFile()
{
    if (FHandle == logfile_io::InvalidHandle)
        return;
    logfile_io::CloseLog(FHandle);
    FHandle = logfile_io::InvalidHandle;
}

void TLogFile::Rotate()
{
    const std::int32_t Count = FMaxFileCount;
    if (Count <= 0)
        return;
    const std::string& F = FFileName;
    auto Numbered = [&F](std::int32_t ANumber) { return fmt::format("{}.{}.log", F, ANumber); };

    // Failed deletes and renames are ignored: at worst the current file is reopened and grows on.
    logfile_io::DeleteFile(fmt::format("{}.{}", F, Count));
    logfile_io::DeleteFile(Numbered(Count));
    for (std::int32_t I = Count - 1; I >= 1; --I) {
        if (logfile_io::FileExists(Numbered(I)))
            logfile_io::RenameFile(Numbered(I), Numbered(I + 1));
    }
    CloseFile();
    logfile_io::RenameFile(F, Numbered(1));
    OpenFile();
}

TLogFile& GlobalLogFile()
{
    static TLogFile Instance;
    return Instance;
}
