/*
 * Reads and writes numbers, text, dates and times on an in-memory byte buffer kept in a
 * TMemoryStream, moving its position past each byte handled. Every read goes through ReadBytes,
 * which zero-fills whatever lies past the end, and every write goes through WriteBytes, which
 * overwrites at the position and grows the buffer when needed. Plain integers are little-endian;
 * the Rev variants are big-endian, made by reversing the 64-bit value and shifting away the unused
 * bytes.
 */
#include "Utils.BinStream.h"

#include <algorithm>

namespace {

// Reverses the byte order of a 64-bit value.
std::uint64_t ReverseBytes(std::uint64_t AValue)
{
    std::uint64_t result = 0;
    for (int i = 0; i < 8; ++i) {
        result = (result << 8) | (AValue & 0xFF);
        AValue >>= 8;
    }
    return result;
}

int ClampSize(int ASize)
{
    // Sizes above 8 are read or written as 8 bytes, and negative sizes as none.
    return std::clamp(ASize, 0, 8);
}

} // namespace

TBinStream::TBinStream(const TBytes& AData)
{
    SetData(AData);
}

std::shared_ptr<IBinStream> TBinStream::Create(const TBytes& AData)
{
    return std::make_shared<TBinStream>(AData);
}

TBytes TBinStream::Data()
{
    // Returning the content moves the position to the end, so a write after Data() appends.
    FStream.Position = FStream.Size();
    return FStream.Bytes;
}

void TBinStream::SetData(const TBytes& AValue)
{
    FStream.Bytes = AValue;
    FStream.Position = 0;
}

std::string TBinStream::DataAsStr()
{
    const TBytes bytes = Data();
    return std::string(bytes.begin(), bytes.end());
}

void TBinStream::SetDataAsStr(std::string_view AValue)
{
    SetData(TBytes(AValue.begin(), AValue.end()));
}

TMemoryStream& TBinStream::Stream()
{
    return FStream;
}

TBytes TBinStream::ReadBytes(int ASize)
{
    if (ASize <= 0)
        return {};
    // The result always has ASize bytes; those past the end stay 0, so reading 4 with 1 byte left
    // gives that byte and three zeros.
    TBytes result(static_cast<std::size_t>(ASize), 0);
    const std::size_t available = FStream.Size() - FStream.Position;
    const std::size_t taken = std::min(result.size(), available);
    std::copy_n(FStream.Bytes.begin() + static_cast<std::ptrdiff_t>(FStream.Position), taken, result.begin());
    FStream.Position += taken;
    return result;
}

std::uint8_t TBinStream::ReadByte()
{
    // At the end of the buffer this gives 0, taken from the zero-filled result.
    return ReadBytes(1)[0];
}

char TBinStream::ReadChar()
{
    return static_cast<char>(ReadByte());
}

std::uint16_t TBinStream::ReadUInt16()
{
    return static_cast<std::uint16_t>(ReadInt(2));
}

std::uint32_t TBinStream::ReadUInt32()
{
    return static_cast<std::uint32_t>(ReadInt(4));
}

std::int64_t TBinStream::ReadInt(int ASize)
{
    const TBytes bytes = ReadBytes(ClampSize(ASize));
    std::uint64_t value = 0;
    // Walking from the last byte down puts the first byte lowest, so 01 02 reads as 0x0201. Sizes
    // below 8 are not sign-extended, so FF read as one byte is 255.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

std::int64_t TBinStream::ReadIntRev(int ASize)
{
    const int size = ClampSize(ASize);
    if (size == 0)
        return 0;
    const auto value = static_cast<std::uint64_t>(ReadInt(size));
    // For size 2 and bytes 12 34, ReadInt gives 0x3412, reversing gives 0x1234000000000000, and
    // the shift by 48 leaves 0x1234.
    return static_cast<std::int64_t>(ReverseBytes(value) >> ((8 - size) * 8));
}

TPrinterDate TBinStream::ReadDate()
{
    const TBytes bytes = ReadBytes(3);
    return TPrinterDate{bytes[0], bytes[1], bytes[2]};
}

TPrinterTime TBinStream::ReadTime()
{
    const TBytes bytes = ReadBytes(3);
    return TPrinterTime{bytes[0], bytes[1], bytes[2]};
}

std::string TBinStream::ReadString(int ASize)
{
    const TBytes bytes = ReadBytes(ASize);
    return std::string(bytes.begin(), bytes.end());
}

std::string TBinStream::ReadString()
{
    // Everything from the position to the end.
    return ReadString(static_cast<int>(FStream.Size() - FStream.Position));
}

void TBinStream::WriteBytes(const TBytes& AData)
{
    auto& bytes = FStream.Bytes;
    const std::size_t end = FStream.Position + AData.size();
    // A write inside the buffer overwrites in place; only a write reaching past the end grows it.
    if (bytes.size() < end)
        bytes.resize(end);
    std::copy(AData.begin(), AData.end(), bytes.begin() + static_cast<std::ptrdiff_t>(FStream.Position));
    FStream.Position = end;
}

void TBinStream::WriteByte(std::uint8_t AValue)
{
    WriteBytes({AValue});
}

void TBinStream::WriteUInt16(std::uint16_t AValue)
{
    WriteInt(AValue, 2);
}

void TBinStream::WriteUInt32(std::uint32_t AValue)
{
    WriteInt(AValue, 4);
}

void TBinStream::WriteInt(std::int64_t AValue, int ASize)
{
    auto value = static_cast<std::uint64_t>(AValue);
    TBytes bytes(static_cast<std::size_t>(ClampSize(ASize)));
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    WriteBytes(bytes);
}

void TBinStream::WriteIntRev(std::int64_t AValue, int ASize)
{
    const int size = ClampSize(ASize);
    if (size == 0)
        return;
    // 0x1234 with size 2 becomes 0x3412 after the reverse and shift, and WriteInt puts that out
    // low byte first as 12 34.
    const std::uint64_t reversed = ReverseBytes(static_cast<std::uint64_t>(AValue)) >> ((8 - size) * 8);
    WriteInt(static_cast<std::int64_t>(reversed), size);
}

void TBinStream::WriteString(std::string_view AData)
{
    WriteBytes(TBytes(AData.begin(), AData.end()));
}

void TBinStream::WriteDate(const TPrinterDate& AData)
{
    // Day, month, year, one byte each.
    WriteBytes({AData.Day, AData.Month, AData.Year});
}

void TBinStream::WriteTime(const TPrinterTime& AData)
{
    WriteBytes({AData.Hour, AData.Min, AData.Sec});
}

void TBinStream::WriteStream(TMemoryStream& AStream)
{
    // All of AStream is copied whatever its position, and its position is left at its end.
    AStream.Position = 0;
    WriteBytes(AStream.Bytes);
    AStream.Position = AStream.Size();
}
