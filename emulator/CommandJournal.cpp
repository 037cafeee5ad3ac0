/*
 * Turns each received request frame into one journal line and appends it to the file, flushing
 * after every write. DescribeRequest names the command, and Arguments decodes the payload fields
 * of the few commands whose arguments are journaled. Quoted escapes string values byte by byte.
 * Record numbers its lines with a running count; RecordControl lines take no number.
 */
#include "CommandJournal.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace kktemu {

using kktlink::TCommand;

namespace {

std::string Quoted(std::string_view AText)
{
    std::string out = "\"";
    while (!AText.empty()) {
        // A byte that is not part of a UTF-8 character is written as \xNN, so that the journal
        // stays a text file whatever a driver sent.
        const auto length = kktlink::Utf8CharacterLength(AText);
        // A length of 0 marks a byte that does not start a valid character; for example, a byte
        // 0xFF becomes \xFF, and the loop moves on by exactly one byte.
        if (length == 0) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned>(static_cast<unsigned char>(AText.front())));
            AText.remove_prefix(1);
            continue;
        }
        const char c = AText.front();
        // A quote or backslash gets a backslash in front and is then appended as itself by the
        // else branch, giving \" and \\; a newline or carriage return is replaced rather than
        // prefixed.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.append(AText.substr(0, length));
        AText.remove_prefix(length);
    }
    return out + "\"";
}

std::string Arguments(const kktlink::TFrame& ARequest)
{
    kktlink::TPayloadReader reader(ARequest.Payload);
    std::string text;
    switch (static_cast<TCommand>(ARequest.Command)) {
    case TCommand::cmGetFieldStruct:
    case TCommand::cmReadTable:
    case TCommand::cmWriteTable: {
        // The fields are read in payload order; for WriteTable the value kind byte follows them,
        // so these reads must come first.
        const auto table = reader.Int();
        const auto row = reader.Int();
        const auto field = reader.Int();
        text = fmt::format(" table={} row={} field={}", table, row, field);
        if (static_cast<TCommand>(ARequest.Command) == TCommand::cmWriteTable) {
            const auto kind = reader.Byte();
            if (kind == kktlink::ValueInteger)
                text += fmt::format(" value={}", reader.Int());
            else if (kind == kktlink::ValueString)
                text += " value=" + Quoted(reader.String());
        }
        break;
    }
    case TCommand::cmReadModelParam:
        text = fmt::format(" param={}", reader.Int());
        break;
    case TCommand::cmSetDate:
    case TCommand::cmConfirmDate: {
        const auto d = reader.Date();
        text = fmt::format(" date={:04}-{:02}-{:02}", d.Year, d.Month, d.Day);
        break;
    }
    case TCommand::cmSetTime: {
        const auto t = reader.Time();
        text = fmt::format(" time={:02}:{:02}:{:02}", t.Hour, t.Minute, t.Second);
        break;
    }
    default:
        break;
    }
    // A reader that failed keeps the text built so far and gets " malformed" appended, so a short
    // or bad payload still yields a journal line.
    return reader.Failed() ? text + " malformed" : text;
}

} // namespace

std::string DescribeRequest(const kktlink::TFrame& ARequest)
{
    const auto name = kktlink::CommandName(ARequest.Command);
    // CommandName gives an empty name for a code it does not know; code 0x1234, for example, is
    // journaled as Unknown(0x1234) with no arguments.
    if (name.empty())
        return fmt::format("Unknown(0x{:04X})", ARequest.Command);
    return std::string(name) + Arguments(ARequest);
}

// Append mode, so the lines of successive runs accumulate in one file.
TCommandJournal::TCommandJournal(const std::string& AFileName) : FFile(std::fopen(AFileName.c_str(), "a"))
{
    if (!FFile)
        throw std::runtime_error(fmt::format("cannot open journal {}: {}", AFileName, std::strerror(errno)));
}

void TCommandJournal::Record(const kktlink::TFrame& ARequest, std::optional<std::int32_t> AResult)
{
    const auto result = AResult ? std::to_string(*AResult) : std::string("none");
    // The pre-increment makes the first journal line number 1.
    const auto line = fmt::format("{} {} result={}\n", ++FCount, DescribeRequest(ARequest), result);
    std::fputs(line.c_str(), FFile.get());
    // Flushing each line lets a running test read the journal while the emulator is still up.
    std::fflush(FFile.get());
}

void TCommandJournal::RecordControl(std::string_view AWhat)
{
    const auto line = fmt::format("control {}\n", AWhat);
    std::fputs(line.c_str(), FFile.get());
    std::fflush(FFile.get());
}

} // namespace kktemu
