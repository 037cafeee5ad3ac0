#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

// The register link protocol (see PROTOCOL.md beside this file): frames, their checksum, the
// payload values and the command codes. Shared by the register emulator and the driver backend.
namespace kktlink {

using platform::TBytes;

constexpr std::uint8_t StartByte = 0xA5;
constexpr std::uint8_t KindRequest = 0x51;
constexpr std::uint8_t KindAnswer = 0x41;
constexpr std::size_t MaxPayload = 1024;
// Where a frame's fields lie, counted from its start byte.
constexpr std::size_t OffsetLength = 1;
constexpr std::size_t OffsetKind = 3; // the length field counts from here to the end of the payload
constexpr std::size_t OffsetSequence = 4;
constexpr std::size_t OffsetCommand = 6;
constexpr std::size_t OffsetWord = 8;
constexpr std::size_t HeaderSize = 12; // start byte up to the end of the password/result word
constexpr std::size_t ChecksumSize = 2;
constexpr std::size_t MinLength = HeaderSize - OffsetKind; // the length field of a frame without payload

// The commands, each with its name (as PROTOCOL.md, the journal and the emulator's command line
// write it) and its code: COMMAND(Name, Code).
#define KKTLINK_COMMANDS(COMMAND)     \
    COMMAND(GetDeviceMetrics, 0x0010) \
    COMMAND(GetECRStatus, 0x0011)     \
    COMMAND(ReadSerialNumber, 0x0012) \
    COMMAND(GetFieldStruct, 0x0020)   \
    COMMAND(ReadTable, 0x0021)        \
    COMMAND(WriteTable, 0x0022)       \
    COMMAND(ReadModelParam, 0x0023)   \
    COMMAND(ResetECR, 0x0030)         \
    COMMAND(RebootKKT, 0x0031)        \
    COMMAND(SaveParams, 0x0032)       \
    COMMAND(ResetSettings, 0x0033)    \
    COMMAND(SetDate, 0x0034)          \
    COMMAND(ConfirmDate, 0x0035)      \
    COMMAND(SetTime, 0x0036)

enum class TCommand : std::uint16_t {
#define KKTLINK_COMMAND_ENUMERATOR(NAME, CODE) cm##NAME = (CODE),
    KKTLINK_COMMANDS(KKTLINK_COMMAND_ENUMERATOR)
#undef KKTLINK_COMMAND_ENUMERATOR
};

// The name used in PROTOCOL.md, the journal and the emulator's command line; empty when the
// code is not a command.
std::string_view CommandName(std::uint16_t ACode);
std::optional<TCommand> CommandByName(std::string_view AName);

// A frame as it travels: requests carry the password in Word, answers the result code.
struct TFrame {
    std::uint8_t Kind = KindRequest;
    std::uint16_t Sequence = 0;
    std::uint16_t Command = 0;
    std::uint32_t Word = 0;
    TBytes Payload;

    std::int32_t Result() const { return static_cast<std::int32_t>(Word); }
};

TFrame MakeRequest(std::uint16_t ASequence, TCommand ACommand, std::uint32_t APassword, TBytes APayload);
TFrame MakeAnswer(const TFrame& ARequest, std::int32_t AResult, TBytes APayload);

// The frame's bytes, start byte to checksum. A payload longer than MaxPayload is a programming
// error and throws std::length_error.
TBytes EncodeFrame(const TFrame& AFrame);

std::uint16_t Crc16(const std::uint8_t* AData, std::size_t ASize);

// Cuts frames out of a byte stream. Bytes before a start byte, frames with an impossible length
// or kind and frames with a wrong checksum are skipped; a frame not yet complete waits for more.
class TFrameDecoder {
public:
    void Feed(const std::uint8_t* AData, std::size_t ASize);
    // The next complete, valid frame, if any.
    std::optional<TFrame> Next();
    // Bytes held back, waiting for the rest of a frame.
    std::size_t Pending() const { return FBuffer.size(); }
    void Clear() { FBuffer.clear(); }

private:
    TBytes FBuffer;
};

// Kinds of a typed table value in a payload.
constexpr std::uint8_t ValueInteger = 0;
constexpr std::uint8_t ValueString = 1;

struct TDate {
    int Year = 2000;
    int Month = 1;
    int Day = 1;
    friend bool operator==(const TDate&, const TDate&) = default;
};

struct TTime {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    friend bool operator==(const TTime&, const TTime&) = default;
};

// Strings travel as UTF-8. The length in bytes of the well-formed character AText starts with;
// 0 when it starts with none (empty, a stray or cut-short byte, an overlong form, a surrogate, a
// code point beyond U+10FFFF).
std::size_t Utf8CharacterLength(std::string_view AText);
bool IsUtf8(std::string_view AText);

class TPayloadWriter {
public:
    TPayloadWriter& Int(std::int32_t AValue);
    TPayloadWriter& Byte(std::uint8_t AValue);
    TPayloadWriter& Word(std::uint16_t AValue);
    // Strings longer than 65535 bytes are cut there.
    TPayloadWriter& String(std::string_view AValue);
    TPayloadWriter& Date(const TDate& AValue);
    TPayloadWriter& Time(const TTime& AValue);
    TBytes Take() { return std::move(FBytes); }

private:
    TBytes FBytes;
};

// Reads values in order; any read past the end sets Failed and yields zero or empty values.
class TPayloadReader {
public:
    explicit TPayloadReader(TBytes ABytes) : FBytes(std::move(ABytes)) {}

    std::int32_t Int();
    std::uint8_t Byte();
    std::uint16_t Word();
    std::string String();
    TDate Date();
    TTime Time();

    bool Failed() const { return FFailed; }
    // True when every byte has been read and no read failed.
    bool AtEnd() const { return !FFailed && FPos == FBytes.size(); }

private:
    bool Take(std::size_t ACount);

    TBytes FBytes;
    std::size_t FPos = 0;
    bool FFailed = false;
};

} // namespace kktlink
