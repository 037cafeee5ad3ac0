/*
 * Routes relay texts to the event bus and named logger texts to the global log file. PostLog and
 * PostLogEx post on the "Log" and "LogEx" channels, and LogWanted and LogExWanted let a caller
 * skip building a text that no subscriber reads. TLogger puts its name and a space before each
 * text and writes it through GlobalLogFile at the matching level; the Write helpers build on Debug
 * and Info.
 */
#include "untLogger.h"

#include <algorithm>
#include <span>

#include "EventBus.h"
#include "Utils.Bin.h"
#include "log/LogFile.h"
#include "platform/ErrorText.h"

void PostLog(const std::string& AText)
{
    GlobalEventBus().Post(LogChannel, AText);
}

void PostLogEx(const std::string& AText)
{
    GlobalEventBus().Post(LogExChannel, AText);
}

bool LogWanted()
{
    return GlobalEventBus().HasSubscribers(LogChannel);
}

bool LogExWanted()
{
    return GlobalEventBus().HasSubscribers(LogExChannel);
}

TLogger::TLogger(std::string AName) : FName(std::move(AName))
{
}

void TLogger::Info(std::string_view AMessage) const
{
    GlobalLogFile().Info(FName + " " + std::string(AMessage));
}

void TLogger::Debug(std::string_view AMessage) const
{
    GlobalLogFile().Debug(FName + " " + std::string(AMessage));
}

void TLogger::Error(std::string_view AMessage) const
{
    GlobalLogFile().Error(FName + " " + std::string(AMessage));
}

void TLogger::Error(std::string_view AMessage, const std::exception& AErr) const
{
    // The exception's text follows the message in parentheses, after the logger's name.
    GlobalLogFile().Error(FName + " " + std::string(AMessage) + " (" + platform::ExceptionText(AErr) + ")");
}

void TLogger::WriteMethodName(std::string_view AMethodName) const
{
    Debug(AMethodName);
}

void TLogger::WriteMethodValue(std::string_view AMethodName, std::string_view AValue) const
{
    Debug(std::string(AMethodName) + ": " + std::string(AValue));
}

void TLogger::WriteSeparator() const
{
    Info(std::string(60, '-'));
}

void TLogger::WriteRxData(std::string_view AData) const
{
    WriteData("<- ", AData);
}

void TLogger::WriteTxData(std::string_view AData) const
{
    WriteData("-> ", AData);
}

void TLogger::WriteData(std::string_view APrefix, std::string_view AData) const
{
    constexpr std::size_t BytesPerLine = 20;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(AData.data()), AData.size());
    std::size_t offset = 0;
    // A do-while runs the body once before testing, so empty data gives count 0 and one line
    // holding the prefix alone; 45 bytes give lines of 20, 20 and 5 bytes.
    do {
        const std::size_t count = std::min(BytesPerLine, bytes.size() - offset);
        Debug(std::string(APrefix) + BytesToHex(bytes.subspan(offset, count)));
        offset += count;
    } while (offset < bytes.size());
}
