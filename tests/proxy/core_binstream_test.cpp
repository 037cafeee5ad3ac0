/*
 * Tests of TBinStream, a byte buffer with a read and write position. Reads past the end give zero
 * bytes and leave the position at the end of the data. The Int and UInt reads and writes put the
 * low byte first, and the Rev forms put the high byte first. Data and DataAsStr return the whole
 * buffer whatever the position, SetData starts reading again from the first byte, and WriteStream
 * appends all of another stream.
 */
#include <gtest/gtest.h>

#include "Utils.BinStream.h"

namespace {

TEST(BinStream, ShortBuffersReadAsZeroAndStopAtTheEnd)
{
    TBinStream empty;
    EXPECT_EQ(empty.ReadByte(), 0);
    EXPECT_EQ(empty.Stream().Position, 0u);

    TBinStream one({0x12});
    // The one byte present becomes the low byte and the missing high byte reads as zero.
    EXPECT_EQ(one.ReadUInt16(), 0x0012);
    EXPECT_EQ(one.Stream().Position, 1u);

    TBinStream rev({0x01});
    // With the high byte first, the single 0x01 is the high byte and the missing low byte is zero,
    // giving 0x0100.
    EXPECT_EQ(rev.ReadIntRev(2), 0x0100);

    TBinStream three({1, 2, 3});
    EXPECT_EQ(three.ReadBytes(5), (TBytes{1, 2, 3, 0, 0}));
    EXPECT_EQ(three.Stream().Position, 3u);
    EXPECT_TRUE(three.ReadBytes(0).empty());
    EXPECT_TRUE(three.ReadBytes(-1).empty());
    EXPECT_EQ(three.ReadString(), "");
}

TEST(BinStream, IntegersInBothByteOrders)
{
    TBinStream s({0x01, 0xBB, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
    // 0x01 0xBB read high byte first is 0x01BB, which is 443.
    EXPECT_EQ(s.ReadIntRev(2), 443);
    EXPECT_EQ(s.ReadUInt32(), 0x12345678u);
    EXPECT_EQ(s.ReadInt(2), 0xBBAA); // takes only two of the bytes left
    // The reads so far took 2 + 4 + 2 bytes.
    EXPECT_EQ(s.Stream().Position, 8u);
    EXPECT_EQ(s.ReadString(), "\xCC\xDD\xEE");

    TBinStream w;
    w.WriteIntRev(443, 2);
    // Only the lowest three bytes of the value are written, low byte first: 08 07 06.
    w.WriteInt(0x0102030405060708, 3);
    w.WriteUInt16(0xABCD);
    w.WriteUInt32(0xDEADBEEF);
    w.WriteByte(7);
    EXPECT_EQ(w.Data(), (TBytes{0x01, 0xBB, 0x08, 0x07, 0x06, 0xCD, 0xAB, 0xEF, 0xBE, 0xAD, 0xDE, 7}));
}

TEST(BinStream, RoundTripsEveryWriteThroughItsRead)
{
    TBinStream s;
    s.WriteDate({14, 12, 24});
    s.WriteTime({9, 5, 3});
    s.WriteString("ab");
    s.WriteString("");
    s.WriteBytes({});
    s.WriteIntRev(0x123456, 3);
    // Resetting to the written data moves the position back to the first byte, so the reads below
    // start at the date.
    s.SetData(s.Data());

    EXPECT_EQ(s.ReadDate(), (TPrinterDate{14, 12, 24}));
    EXPECT_EQ(s.ReadTime(), (TPrinterTime{9, 5, 3}));
    EXPECT_EQ(s.ReadChar(), 'a');
    EXPECT_EQ(s.ReadString(1), "b");
    // The reads go straight from "b" to the integer, so the empty string and the empty bytes added
    // nothing to the buffer.
    EXPECT_EQ(s.ReadIntRev(3), 0x123456);
}

TEST(BinStream, DataIsEverythingFromTheFirstByte)
{
    TBinStream s({1, 2, 3});
    s.ReadByte();
    EXPECT_EQ(s.Data(), (TBytes{1, 2, 3}));
    EXPECT_EQ(s.Stream().Position, 3u);
    EXPECT_EQ(s.DataAsStr(), std::string("\x01\x02\x03"));

    s.SetDataAsStr("xyz");
    EXPECT_EQ(s.Stream().Position, 0u);
    EXPECT_EQ(s.ReadString(), "xyz");

    s.SetData({});
    EXPECT_EQ(s.Stream().Size(), 0u);
}

TEST(BinStream, WriteStreamCopiesTheWholeSourceFromItsStart)
{
    TMemoryStream source;
    source.Bytes = {9, 8, 7};
    source.Position = 2;
    auto s = TBinStream::Create({1});
    // The position is at the end of the single byte, so the source is appended after it; the
    // source's own position of 2 does not limit the copy.
    s->Stream().Position = 1;
    s->WriteStream(source);
    EXPECT_EQ(s->Data(), (TBytes{1, 9, 8, 7}));

    TMemoryStream empty;
    s->WriteStream(empty);
    EXPECT_EQ(s->Data().size(), 4u);
}

} // namespace
