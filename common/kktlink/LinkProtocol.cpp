/*
 * Turns register-link frames into bytes and back, and packs the typed values that fill a frame's
 * payload. EncodeFrame writes start byte, length, kind, sequence, command, the password-or-result
 * word, payload and a CRC over all bytes after the start byte. TFrameDecoder buffers an incoming
 * stream and releases only frames whose length, kind and checksum hold. Every multi-byte number
 * travels low byte first. TPayloadReader must read values in the order TPayloadWriter appended
 * them, and its failure stays set once reached.
 */
#include "LinkProtocol.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace kktlink {

namespace {

// Enumerators and names both come from the one KKTLINK_COMMANDS list, so a command added there
// reaches the enum and both lookups at once.
struct TCommandEntry {
    TCommand Command;
    std::string_view Name;
};

constexpr std::array Commands{
#define KKTLINK_COMMAND_ENTRY(NAME, CODE) TCommandEntry{TCommand::cm##NAME, #NAME},
    KKTLINK_COMMANDS(KKTLINK_COMMAND_ENTRY)
#undef KKTLINK_COMMAND_ENTRY
};

// Little-endian: 0x1234 goes out as 0x34 then 0x12, the order GetWord and GetDword read back.
void PutWord(TBytes& ABytes, std::uint16_t AValue)
{
    ABytes.push_back(static_cast<std::uint8_t>(AValue & 0xFF));
    ABytes.push_back(static_cast<std::uint8_t>(AValue >> 8));
}

void PutDword(TBytes& ABytes, std::uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        ABytes.push_back(static_cast<std::uint8_t>((AValue >> (8 * i)) & 0xFF));
}

std::uint16_t GetWord(const std::uint8_t* AData)
{
    return static_cast<std::uint16_t>(AData[0] | (AData[1] << 8));
}

std::uint32_t GetDword(const std::uint8_t* AData)
{
    return static_cast<std::uint32_t>(AData[0]) | (static_cast<std::uint32_t>(AData[1]) << 8) |
           (static_cast<std::uint32_t>(AData[2]) << 16) | (static_cast<std::uint32_t>(AData[3]) << 24);
}

} // namespace

// Linear search over the table; an unknown code yields an empty view, which callers test with
// empty().
std::string_view CommandName(std::uint16_t ACode)
{
    for (const auto& entry : Commands)
        if (static_cast<std::uint16_t>(entry.Command) == ACode)
            return entry.Name;
    return {};
}

// Exact, case-sensitive match: "ReadTable" gives cmReadTable, "readtable" gives nullopt.
std::optional<TCommand> CommandByName(std::string_view AName)
{
    for (const auto& entry : Commands)
        if (entry.Name == AName)
            return entry.Command;
    return std::nullopt;
}

TFrame MakeRequest(std::uint16_t ASequence, TCommand ACommand, std::uint32_t APassword, TBytes APayload)
{
    return TFrame{KindRequest, ASequence, static_cast<std::uint16_t>(ACommand), APassword, std::move(APayload)};
}

// Sequence and command are copied from the request so the sender can pair the answer with it; the
// signed result is stored bit for bit, so -1 travels as 0xFFFFFFFF and TFrame::Result casts it
// back.
TFrame MakeAnswer(const TFrame& ARequest, std::int32_t AResult, TBytes APayload)
{
    return TFrame{KindAnswer, ARequest.Sequence, ARequest.Command, static_cast<std::uint32_t>(AResult),
                  std::move(APayload)};
}

// Bitwise CRC-16, polynomial 0x1021, register starting at 0xFFFF, most significant bit first, no
// final XOR; an empty range gives 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* AData, std::size_t ASize)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < ASize; ++i) {
        crc ^= static_cast<std::uint16_t>(AData[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc =
                (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

TBytes EncodeFrame(const TFrame& AFrame)
{
    // This bound matches the one Next accepts, so every frame EncodeFrame produces also decodes.
    if (AFrame.Payload.size() > MaxPayload)
        throw std::length_error("link frame payload too long");
    TBytes bytes;
    bytes.reserve(HeaderSize + AFrame.Payload.size() + ChecksumSize);
    bytes.push_back(StartByte);
    // The length counts from the kind byte to the payload end: a 3-byte payload gives 9 + 3 = 12,
    // and the frame is 1 + 2 + 12 + 2 = 17 bytes.
    PutWord(bytes, static_cast<std::uint16_t>(MinLength + AFrame.Payload.size()));
    bytes.push_back(AFrame.Kind);
    PutWord(bytes, AFrame.Sequence);
    PutWord(bytes, AFrame.Command);
    PutDword(bytes, AFrame.Word);
    bytes.insert(bytes.end(), AFrame.Payload.begin(), AFrame.Payload.end());
    // The CRC covers the length field through the payload end, 14 bytes in the example above.
    PutWord(bytes, Crc16(bytes.data() + OffsetLength, bytes.size() - OffsetLength));
    return bytes;
}

void TFrameDecoder::Feed(const std::uint8_t* AData, std::size_t ASize)
{
    FBuffer.insert(FBuffer.end(), AData, AData + ASize);
}

std::optional<TFrame> TFrameDecoder::Next()
{
    for (;;) {
        // Bytes before the first start byte are discarded; with no start byte the whole buffer
        // goes.
        const auto start = std::find(FBuffer.begin(), FBuffer.end(), StartByte);
        FBuffer.erase(FBuffer.begin(), start);
        if (FBuffer.size() <= OffsetKind)
            return std::nullopt;

        const std::size_t length = GetWord(&FBuffer[OffsetLength]);
        const std::uint8_t kind = FBuffer[OffsetKind];
        // Only the start byte is dropped before rescanning, because its value can occur inside
        // noise or payload, and a real frame may begin right after it.
        if (length < MinLength || length > MinLength + MaxPayload || (kind != KindRequest && kind != KindAnswer)) {
            FBuffer.erase(FBuffer.begin());
            continue;
        }
        // For length 12 the checksum sits at 3 + 12 = 15 and the frame ends at 17; with fewer
        // bytes buffered the partial frame is kept for later Feed calls.
        const std::size_t checksumAt = OffsetKind + length;
        const std::size_t total = checksumAt + ChecksumSize;
        if (FBuffer.size() < total)
            return std::nullopt;
        // A mismatch also drops a single byte, so a genuine frame starting inside the rejected
        // bytes can still be found.
        if (Crc16(&FBuffer[OffsetLength], checksumAt - OffsetLength) != GetWord(&FBuffer[checksumAt])) {
            FBuffer.erase(FBuffer.begin());
            continue;
        }

        TFrame frame;
        frame.Kind = kind;
        frame.Sequence = GetWord(&FBuffer[OffsetSequence]);
        frame.Command = GetWord(&FBuffer[OffsetCommand]);
        frame.Word = GetDword(&FBuffer[OffsetWord]);
        frame.Payload.assign(FBuffer.begin() + static_cast<std::ptrdiff_t>(HeaderSize),
                             FBuffer.begin() + static_cast<std::ptrdiff_t>(checksumAt));
        // Only this frame is erased; later bytes stay, so callers call Next until it returns
        // nullopt.
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(total));
        return frame;
    }
}

std::size_t Utf8CharacterLength(std::string_view AText)
{
    if (AText.empty())
        return 0;
    const auto byte = [&](std::size_t AIndex) { return static_cast<std::uint8_t>(AText[AIndex]); };
    const auto lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The lead byte gives the length and the range of the second byte; that range is what
    // shuts out overlong forms, surrogates and code points beyond U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs a second byte of at least A0, so E0 80 80 returns 0; ED caps it at 9F, so ED A0
        // 80 returns 0.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    // The size test comes first so byte(1) is read only when the whole sequence is present; a lone
    // C3 returns 0.
    if (AText.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool IsUtf8(std::string_view AText)
{
    while (!AText.empty()) {
        const auto length = Utf8CharacterLength(AText);
        if (length == 0)
            return false;
        AText.remove_prefix(length);
    }
    return true;
}

TPayloadWriter& TPayloadWriter::Int(std::int32_t AValue)
{
    PutDword(FBytes, static_cast<std::uint32_t>(AValue));
    return *this;
}

TPayloadWriter& TPayloadWriter::Byte(std::uint8_t AValue)
{
    FBytes.push_back(AValue);
    return *this;
}

TPayloadWriter& TPayloadWriter::Word(std::uint16_t AValue)
{
    PutWord(FBytes, AValue);
    return *this;
}

TPayloadWriter& TPayloadWriter::String(std::string_view AValue)
{
    const auto size = std::min<std::size_t>(AValue.size(), 0xFFFF);
    PutWord(FBytes, static_cast<std::uint16_t>(size));
    FBytes.insert(FBytes.end(), AValue.begin(), AValue.begin() + static_cast<std::ptrdiff_t>(size));
    return *this;
}

TPayloadWriter& TPayloadWriter::Date(const TDate& AValue)
{
    PutWord(FBytes, static_cast<std::uint16_t>(AValue.Year));
    FBytes.push_back(static_cast<std::uint8_t>(AValue.Month));
    FBytes.push_back(static_cast<std::uint8_t>(AValue.Day));
    return *this;
}

TPayloadWriter& TPayloadWriter::Time(const TTime& AValue)
{
    FBytes.push_back(static_cast<std::uint8_t>(AValue.Hour));
    FBytes.push_back(static_cast<std::uint8_t>(AValue.Minute));
    FBytes.push_back(static_cast<std::uint8_t>(AValue.Second));
    return *this;
}

// FPos never exceeds FBytes.size(), so the subtraction cannot wrap. Because FFailed is tested
// first, every read after a failure also fails, and a caller can check Failed once after a run of
// reads.
bool TPayloadReader::Take(std::size_t ACount)
{
    if (FFailed || FBytes.size() - FPos < ACount) {
        FFailed = true;
        return false;
    }
    FPos += ACount;
    return true;
}

std::int32_t TPayloadReader::Int()
{
    return Take(4) ? static_cast<std::int32_t>(GetDword(&FBytes[FPos - 4])) : 0;
}

std::uint8_t TPayloadReader::Byte()
{
    return Take(1) ? FBytes[FPos - 1] : 0;
}

std::uint16_t TPayloadReader::Word()
{
    return Take(2) ? GetWord(&FBytes[FPos - 2]) : 0;
}

std::string TPayloadReader::String()
{
    // A short length word sets FFailed, so Take fails and an empty string results; a length longer
    // than what remains also fails without consuming anything.
    const std::size_t size = Word();
    if (!Take(size))
        return {};
    return std::string(FBytes.begin() + static_cast<std::ptrdiff_t>(FPos - size),
                       FBytes.begin() + static_cast<std::ptrdiff_t>(FPos));
}

TDate TPayloadReader::Date()
{
    TDate date;
    date.Year = Word();
    date.Month = Byte();
    date.Day = Byte();
    // On failure this returns the default TDate (year 2000, month 1, day 1), not zeros; a failure
    // from any earlier read triggers it too.
    return FFailed ? TDate{} : date;
}

TTime TPayloadReader::Time()
{
    TTime time;
    time.Hour = Byte();
    time.Minute = Byte();
    time.Second = Byte();
    return FFailed ? TTime{} : time;
}

} // namespace kktlink
