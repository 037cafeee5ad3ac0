/*
 * Checks the kktlink frame protocol: the checksum, the byte layout EncodeFrame writes, how
 * TFrameDecoder deals with noise, corrupt and partial frames, and the payload writer and reader.
 * The tests build frames with MakeRequest or MakeAnswer, encode them, and decode them again
 * through DecodeAll. Further checks cover the command name table and the UTF-8 checks the protocol
 * uses.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "kktlink/LinkProtocol.h"

using namespace kktlink;

namespace {

TBytes Bytes(std::string_view AText)
{
    return TBytes(AText.begin(), AText.end());
}

// Feeds the whole stream to a new decoder at once and calls Next until it yields nothing, so each
// test sees every frame the stream holds.
std::vector<TFrame> DecodeAll(const TBytes& ABytes)
{
    TFrameDecoder decoder;
    decoder.Feed(ABytes.data(), ABytes.size());
    std::vector<TFrame> frames;
    while (auto frame = decoder.Next())
        frames.push_back(*frame);
    return frames;
}

} // namespace

TEST(LinkProtocol, ChecksumIsCcittFalse)
{
    const auto check = Bytes("123456789");
    // "123456789" is the usual check input for CRC algorithms; 0x29B1 is the known check value of
    // CRC-16/CCITT-FALSE.
    EXPECT_EQ(Crc16(check.data(), check.size()), 0x29B1);
}

TEST(LinkProtocol, FrameLayoutIsAsDocumented)
{
    const auto bytes = EncodeFrame(MakeRequest(0x0102, TCommand::cmReadTable, 30, {0xAA}));
    // The start byte 0xA5 comes first, then a length of 10 stored low byte first, which counts
    // from 'Q' through the payload's last byte. Sequence 0x0102 is also written low byte first, as
    // 0x02 0x01, and cmReadTable is written as 0x21 0x00.
    const TBytes head{0xA5, 10, 0, 'Q', 0x02, 0x01, 0x21, 0x00, 30, 0, 0, 0, 0xAA};
    ASSERT_EQ(bytes.size(), head.size() + 2);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The checksum covers every byte after the start byte up to the checksum itself, and it is
    // stored low byte first.
    const auto crc = Crc16(bytes.data() + 1, bytes.size() - 3);
    EXPECT_EQ(bytes[bytes.size() - 2], crc & 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], crc >> 8);
}

TEST(LinkProtocol, AnswerRoundTripKeepsEveryField)
{
    const auto request = MakeRequest(7, TCommand::cmGetECRStatus, 30, {});
    // A negative result and a Cyrillic string must both come back unchanged, and the payload must
    // be fully read.
    const auto answer = MakeAnswer(request, -121, TPayloadWriter().String("текст").Take());
    const auto frames = DecodeAll(EncodeFrame(answer));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Kind, KindAnswer);
    EXPECT_EQ(frames[0].Sequence, 7);
    EXPECT_EQ(frames[0].Command, static_cast<std::uint16_t>(TCommand::cmGetECRStatus));
    EXPECT_EQ(frames[0].Result(), -121);
    TPayloadReader reader(frames[0].Payload);
    EXPECT_EQ(reader.String(), "текст");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(LinkProtocol, DecoderSkipsNoiseBadChecksumsAndImpossibleLengths)
{
    const auto good1 = EncodeFrame(MakeRequest(1, TCommand::cmResetECR, 30, {}));
    const auto good2 = EncodeFrame(MakeRequest(2, TCommand::cmSaveParams, 30, {1, 2, 3}));
    auto corrupt = good1;
    corrupt[corrupt.size() - 1] ^= 0xFF;

    // 0xFF 0xFF gives a length too big for any frame, so the decoder has to drop that start byte
    // and search on. It must then reject the frame whose last checksum byte is flipped and step
    // over the lone 0x55.
    TBytes stream{0x00, 0xA5, 0xFF, 0xFF, 'Q', 0x13}; // noise and a start byte with a length too big
    stream.insert(stream.end(), corrupt.begin(), corrupt.end());
    stream.insert(stream.end(), good1.begin(), good1.end());
    stream.push_back(0x55);
    stream.insert(stream.end(), good2.begin(), good2.end());

    const auto frames = DecodeAll(stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Sequence, 1);
    EXPECT_EQ(frames[1].Sequence, 2);
    EXPECT_EQ(frames[1].Payload, (TBytes{1, 2, 3}));
}

TEST(LinkProtocol, DecoderWaitsForTheRestOfAFrame)
{
    const auto bytes = EncodeFrame(MakeRequest(3, TCommand::cmReadSerialNumber, 30, {}));
    TFrameDecoder decoder;
    // After 5 bytes the decoder has no frame and keeps those bytes pending instead of dropping
    // them.
    decoder.Feed(bytes.data(), 5);
    EXPECT_FALSE(decoder.Next());
    EXPECT_EQ(decoder.Pending(), 5u);
    decoder.Feed(bytes.data() + 5, bytes.size() - 5);
    ASSERT_TRUE(decoder.Next());
    EXPECT_EQ(decoder.Pending(), 0u);
}

TEST(LinkProtocol, TruncatedFrameFollowedByAGoodOneYieldsTheGoodOne)
{
    const auto cut =
        EncodeFrame(MakeRequest(4, TCommand::cmReadTable, 30, TPayloadWriter().Int(16).Int(1).Int(3).Take()));
    // Only the first 9 bytes of the cut frame are kept, so its header promises more than arrives
    // before the good frames.
    TBytes stream(cut.begin(), cut.begin() + 9);
    for (const std::uint16_t sequence : {std::uint16_t{5}, std::uint16_t{6}}) {
        const auto good = EncodeFrame(MakeRequest(sequence, TCommand::cmGetDeviceMetrics, 30, {}));
        stream.insert(stream.end(), good.begin(), good.end());
    }
    // The cut frame's length covers the first good frame; once its checksum fails, the decoder
    // looks again from the byte after its start.
    const auto frames = DecodeAll(stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Sequence, 5);
    EXPECT_EQ(frames[1].Sequence, 6);
}

TEST(LinkProtocol, PayloadValuesRoundTripAndShortReadsFail)
{
    const auto bytes = TPayloadWriter()
                           .Int(-5)
                           .Byte(200)
                           .Word(65000)
                           .String("Wi-Fi точка")
                           .Date({2024, 2, 29})
                           .Time({23, 59, 58})
                           .Take();
    TPayloadReader reader(bytes);
    EXPECT_EQ(reader.Int(), -5);
    EXPECT_EQ(reader.Byte(), 200);
    EXPECT_EQ(reader.Word(), 65000);
    EXPECT_EQ(reader.String(), "Wi-Fi точка");
    EXPECT_EQ(reader.Date(), (TDate{2024, 2, 29}));
    EXPECT_EQ(reader.Time(), (TTime{23, 59, 58}));
    EXPECT_TRUE(reader.AtEnd());
    // A read past the end returns 0 and sets Failed.
    EXPECT_EQ(reader.Int(), 0);
    EXPECT_TRUE(reader.Failed());

    // The first two bytes give a string length of 5, but only 'a' and 'b' follow, so the read
    // gives an empty string and fails.
    const TBytes shortString{5, 0, 'a', 'b'};
    TPayloadReader reader2(shortString);
    EXPECT_EQ(reader2.String(), "");
    EXPECT_TRUE(reader2.Failed());
}

TEST(LinkProtocol, CommandNamesAndCodesMatch)
{
    EXPECT_EQ(CommandName(0x0022), "WriteTable");
    EXPECT_EQ(CommandByName("RebootKKT"), TCommand::cmRebootKKT);
    // An unknown code has an empty name, and an unknown name, even the prefix of a real one, gives
    // no command.
    EXPECT_EQ(CommandName(0x7777), "");
    EXPECT_FALSE(CommandByName("Reboot"));
}

TEST(LinkProtocol, Utf8CharactersAreMeasuredAndIllFormedOnesRefused)
{
    // Utf8CharacterLength gives the byte length of the first character, and 0 for empty text or
    // any ill-formed sequence.
    const std::vector<std::pair<std::string_view, std::size_t>> cases{
        {"A", 1},
        {"\xD0\x9A", 2},         // К
        {"\xE0\xA0\x80", 3},     // U+0800, the first three-byte character
        {"\xEF\xBF\xBF", 3},     // U+FFFF
        {"\xF4\x8F\xBF\xBF", 4}, // U+10FFFF, the last
        {"", 0},
        {"\xC1\xBF", 0},         // overlong two-byte form
        {"\xE0\x9F\xBF", 0},     // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 0}, // overlong four-byte form
        {"\xED\xBF\xBF", 0},     // a surrogate
        {"\xF5\x80\x80\x80", 0}, // beyond U+10FFFF
        {"\xE2\x82", 0},         // cut short
        {"\xE2\x28\xA1", 0},     // a third byte that does not continue
        {"\xBF", 0},             // a continuation byte on its own
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(Utf8CharacterLength(text), length) << ::testing::PrintToString(std::string(text));
    EXPECT_TRUE(IsUtf8("Касса №1 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsUtf8("Касса\xFF"));
    // Empty text counts as valid UTF-8.
    EXPECT_TRUE(IsUtf8(""));
}
