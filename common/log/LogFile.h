#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "log/LogFileIo.h"

// The single diagnostic log of each program: timestamped, levelled lines appended to a text file
// in the system's ANSI code page. It writes nothing until it has a file name and is enabled, and
// no file problem ever reaches a caller.

struct TLogNull {
    bool operator==(const TLogNull&) const = default;
};

// One formatted argument: Null, a Boolean, a number, a string, or an address. Integers keep their
// sign, character strings (also string literals) stay strings, a single char is a one-character
// string, and any other pointer is an address.
class TLogValue : public std::variant<TLogNull, bool, std::int64_t, std::uint64_t, double, std::string, const void*> {
public:
    using TVariant = std::variant<TLogNull, bool, std::int64_t, std::uint64_t, double, std::string, const void*>;

    TLogValue() = default;
    TLogValue(TLogNull) {}
    TLogValue(bool AValue) : TVariant(AValue) {}
    TLogValue(char AValue) : TVariant(std::string(1, AValue)) {}
    template <std::signed_integral T>
    TLogValue(T AValue) : TVariant(static_cast<std::int64_t>(AValue))
    {
    }
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) TLogValue(T AValue) : TVariant(static_cast<std::uint64_t>(AValue)) {}
    template <std::floating_point T>
    TLogValue(T AValue) : TVariant(static_cast<double>(AValue))
    {
    }
    TLogValue(const char* AValue) : TVariant(std::string(AValue ? AValue : "")) {}
    TLogValue(std::string_view AValue) : TVariant(std::string(AValue)) {}
    TLogValue(const std::string& AValue) : TVariant(AValue) {}
    TLogValue(std::string&& AValue) : TVariant(std::move(AValue)) {}
    TLogValue(std::nullptr_t) : TVariant(static_cast<const void*>(nullptr)) {}
    template <typename T>
    requires(!std::same_as<std::remove_cv_t<T>, char>) TLogValue(T* AValue) : TVariant(static_cast<const void*>(AValue))
    {
    }

    const TVariant& AsVariant() const { return *this; }
};

using TVariantArray = std::vector<TLogValue>;

class TLogFile {
public:
    TLogFile();
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    bool Enabled() const;
    void SetEnabled(bool AValue);
    std::string FileName() const;
    void SetFileName(const std::string& AValue);
    // Closes the file; the next line opens FileName afresh, so that a file moved away by an
    // outside rotation is left to it and a new one begun.
    void Reopen();
    // Size limit in mebibytes and number of rotated files kept; 0 or less switches rotation off.
    std::int32_t MaxFileSize() const;
    void SetMaxFileSize(std::int32_t AValue);
    std::int32_t MaxFileCount() const;
    void SetMaxFileCount(std::int32_t AValue);

    // "14.12.2024 09:05:03.042", local time.
    static std::string GetTimeStamp();
    // "[<time stamp>] [<thread id, 8 digits or more>] "
    static std::string GetLineHeader();

    void Trace(std::string_view AData);
    void Debug(std::string_view AData);
    void Info(std::string_view AData);
    void Warning(std::string_view AData);
    void Error(std::string_view AData);
    void Critical(std::string_view AData);
    void Error(std::string_view AData, const std::exception& AE);

    void Info(std::string_view AData, const TVariantArray& AParams);
    void Trace(std::string_view AData, const TVariantArray& AParams);
    void Error(std::string_view AData, const TVariantArray& AParams);
    void Debug(std::string_view AData, const TVariantArray& AParams);
    void Debug(std::string_view AData, const TLogValue& AResult);
    void Debug(std::string_view AData, const TVariantArray& AParams, const TLogValue& AResult);
    // Braced lists are parameter lists, so that Debug(Data, {}) writes "Data()".
    void Info(std::string_view AData, std::initializer_list<TLogValue> AParams);
    void Trace(std::string_view AData, std::initializer_list<TLogValue> AParams);
    void Error(std::string_view AData, std::initializer_list<TLogValue> AParams);
    void Debug(std::string_view AData, std::initializer_list<TLogValue> AParams);
    void Debug(std::string_view AData, std::initializer_list<TLogValue> AParams, const TLogValue& AResult);

    // "(" + the values formatted and joined with ", " + ")".
    static std::string FormatParams(const TVariantArray& AParams);
    // NULL, a quoted string, or the value's ordinary text.
    static std::string FormatValue(const TLogValue& AValue);
    // 'ab'#$0D#$0A'c' style quoting; "''" for an empty string.
    static std::string QuoteText(std::string_view AText);

private:
    // A lock-free early test so that a switched-off log costs no formatting; WriteText decides
    // under the lock.
    bool MayWrite() const { return FEnabledHint.load(std::memory_order_relaxed); }
    void WriteLine(std::string_view ALevelAndText);
    void WriteText(const std::string& ALine);
    void OpenFile();
    void CloseFile();
    void Rotate();

    std::intptr_t FHandle = logfile_io::InvalidHandle; // no file open
    std::string FFileName;
    bool FEnabled = false;
    std::atomic<bool> FEnabledHint{false};
    std::int32_t FMaxFileSize = 0;
    std::int32_t FMaxFileCount = 0;
    mutable std::recursive_mutex FLock;
};

// The process-wide log, created on first use (exactly once, whichever thread comes first).
TLogFile& GlobalLogFile();
