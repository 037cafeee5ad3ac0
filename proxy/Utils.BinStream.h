#pragma once

// A dotted unit name of the system's own naming: the binary stream (TBinStream) and its buffer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Fp.PrinterTypes.h"
#include "Utils.Bin.h"

// An in-memory byte buffer with a position. Reads past the end never fail: missing bytes count
// as zero and the position stops at the end.
class TMemoryStream {
public:
    TBytes Bytes;
    std::size_t Position = 0;

    std::size_t Size() const { return Bytes.size(); }
};

class IBinStream {
public:
    virtual ~IBinStream() = default;

    // All bytes from the first one; reading leaves the position at the end.
    virtual TBytes Data() = 0;
    // Replaces the content and sets the position to 0.
    virtual void SetData(const TBytes& AValue) = 0;
    virtual std::string DataAsStr() = 0;
    virtual void SetDataAsStr(std::string_view AValue) = 0;
    virtual TMemoryStream& Stream() = 0;

    virtual std::uint8_t ReadByte() = 0;
    virtual char ReadChar() = 0;
    virtual std::uint16_t ReadUInt16() = 0;
    virtual std::uint32_t ReadUInt32() = 0;
    virtual std::int64_t ReadInt(int ASize) = 0;
    virtual std::int64_t ReadIntRev(int ASize) = 0;
    virtual TPrinterDate ReadDate() = 0;
    virtual TPrinterTime ReadTime() = 0;
    virtual TBytes ReadBytes(int ASize) = 0;
    virtual std::string ReadString(int ASize) = 0;
    virtual std::string ReadString() = 0;

    virtual void WriteByte(std::uint8_t AValue) = 0;
    virtual void WriteUInt16(std::uint16_t AValue) = 0;
    virtual void WriteUInt32(std::uint32_t AValue) = 0;
    virtual void WriteInt(std::int64_t AValue, int ASize) = 0;
    virtual void WriteIntRev(std::int64_t AValue, int ASize) = 0;
    virtual void WriteString(std::string_view AData) = 0;
    virtual void WriteBytes(const TBytes& AData) = 0;
    virtual void WriteDate(const TPrinterDate& AData) = 0;
    virtual void WriteTime(const TPrinterTime& AData) = 0;
    virtual void WriteStream(TMemoryStream& AStream) = 0;
};

class TBinStream final : public IBinStream {
public:
    explicit TBinStream(const TBytes& AData = {});
    static std::shared_ptr<IBinStream> Create(const TBytes& AData = {});

    TBytes Data() override;
    void SetData(const TBytes& AValue) override;
    std::string DataAsStr() override;
    void SetDataAsStr(std::string_view AValue) override;
    TMemoryStream& Stream() override;

    std::uint8_t ReadByte() override;
    char ReadChar() override;
    std::uint16_t ReadUInt16() override;
    std::uint32_t ReadUInt32() override;
    std::int64_t ReadInt(int ASize) override;
    std::int64_t ReadIntRev(int ASize) override;
    TPrinterDate ReadDate() override;
    TPrinterTime ReadTime() override;
    TBytes ReadBytes(int ASize) override;
    std::string ReadString(int ASize) override;
    std::string ReadString() override;

    void WriteByte(std::uint8_t AValue) override;
    void WriteUInt16(std::uint16_t AValue) override;
    void WriteUInt32(std::uint32_t AValue) override;
    void WriteInt(std::int64_t AValue, int ASize) override;
    void WriteIntRev(std::int64_t AValue, int ASize) override;
    void WriteString(std::string_view AData) override;
    void WriteBytes(const TBytes& AData) override;
    void WriteDate(const TPrinterDate& AData) override;
    void WriteTime(const TPrinterTime& AData) override;
    void WriteStream(TMemoryStream& AStream) override;

private:
    TMemoryStream FStream;
};
