/*
 * Writes an 8-bit RGB PNG without a compression library. WritePng assembles the whole file in
 * memory and then writes it in one go: the signature, an IHDR chunk, one IDAT chunk and an empty
 * IEND chunk. The IDAT data is a zlib stream built from the picture's rows. Each row is prefixed
 * by filter type 0, the rows are split into stored (uncompressed) deflate blocks, and the stream
 * is closed by the Adler-32 of the raw rows. Each chunk ends with a CRC-32 of its type and data.
 */
#include "PngFile.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

constexpr std::array<std::uint8_t, 8> Signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t BitDepth = 8;
constexpr std::uint8_t ColourTypeRgb = 2;
constexpr std::uint8_t FilterNone = 0;
constexpr std::size_t BytesPerPixel = 3;

// zlib stream: deflate with a 32 KiB window, no preset dictionary, header check bits for 0x78.
constexpr std::uint8_t ZlibMethod = 0x78;
// The two header bytes read as 0x7801 = 30721 = 31 × 991, a multiple of 31 as zlib's header check
// requires.
constexpr std::uint8_t ZlibFlags = 0x01;
// A stored block's length field is 16 bits, so no block holds more than 65535 bytes.
constexpr std::size_t StoredBlockLimit = 0xffff;
constexpr std::uint32_t AdlerModulus = 65521;

constexpr std::uint32_t CrcPolynomial = 0xedb88320U;

std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1U) ? CrcPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

std::uint32_t Crc32(const std::vector<std::uint8_t>& ABytes)
{
    static const auto Table = MakeCrcTable();
    std::uint32_t crc = 0xffffffffU;
    for (const auto byte : ABytes)
        crc = Table[(crc ^ byte) & 0xffU] ^ (crc >> 8);
    return crc ^ 0xffffffffU;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& ABytes)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const auto byte : ABytes) {
        a = (a + byte) % AdlerModulus;
        b = (b + a) % AdlerModulus;
    }
    return (b << 16) | a;
}

void PutBigEndian(std::vector<std::uint8_t>& AOut, std::uint32_t AValue)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        AOut.push_back(static_cast<std::uint8_t>(AValue >> shift));
}

// The chunk's length, type, data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& AOut, const char (&AType)[5], const std::vector<std::uint8_t>& AData)
{
    PutBigEndian(AOut, static_cast<std::uint32_t>(AData.size()));
    std::vector<std::uint8_t> typed(AType, AType + 4);
    typed.insert(typed.end(), AData.begin(), AData.end());
    AOut.insert(AOut.end(), typed.begin(), typed.end());
    PutBigEndian(AOut, Crc32(typed));
}

std::vector<std::uint8_t> Scanlines(const TRgbPicture& APicture)
{
    const auto rowBytes = static_cast<std::size_t>(APicture.Width) * BytesPerPixel;
    std::vector<std::uint8_t> raw;
    // Each row takes one filter byte plus Width × 3 pixel bytes, and Pixels must hold Width ×
    // Height × 3 bytes for the reads below.
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(APicture.Height));
    for (int y = 0; y < APicture.Height; ++y) {
        raw.push_back(FilterNone);
        const auto* row = APicture.Pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    return raw;
}

std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& ARaw)
{
    std::vector<std::uint8_t> out{ZlibMethod, ZlibFlags};
    std::size_t offset = 0;
    // A do-while always writes at least one block, so an empty picture still yields a single empty
    // final block. For a 300 × 300 picture the raw data is 901 × 300 = 270300 bytes: four full
    // blocks of 65535 bytes and a last one of 8160.
    do {
        const auto length = std::min(StoredBlockLimit, ARaw.size() - offset);
        const bool last = offset + length == ARaw.size();
        out.push_back(last ? 1 : 0); // BFINAL, BTYPE 00: stored
        // LEN and its ones' complement NLEN are little-endian, unlike the big-endian numbers
        // elsewhere in the file.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), ARaw.begin() + static_cast<std::ptrdiff_t>(offset),
                   ARaw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < ARaw.size());
    // zlib ends with the Adler-32 of the uncompressed data, stored most significant byte first.
    PutBigEndian(out, Adler32(ARaw));
    return out;
}

} // namespace

bool WritePng(const std::string& AFileName, const TRgbPicture& APicture)
{
    std::vector<std::uint8_t> file(Signature.begin(), Signature.end());
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(APicture.Width));
    PutBigEndian(header, static_cast<std::uint32_t>(APicture.Height));
    header.insert(header.end(), {BitDepth, ColourTypeRgb, 0, 0, 0}); // deflate, adaptive filters, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", StoredZlib(Scanlines(APicture)));
    PutChunk(file, "IEND", {});
    std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // This is true only when the file opened and every byte was written, since the stream's state
    // covers both.
    return static_cast<bool>(out);
}
