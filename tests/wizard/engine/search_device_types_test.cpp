// Found-register records, their list and the optional holder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/OrvaneError.h"
#include "core/SearchDevice.Types.h"
#include <optional>

namespace {

// Each helper record is named "Z" with model 0 and no error, so cases differ only in the fields
// they set.
TSearchDeviceRec SerialRec(const std::string& ASerial, std::int32_t ACom = 3, std::int32_t ABaud = 115200)
{
    return TSearchDeviceRec::Create("Z", 0, ASerial, ConnectionTypeSerial, ACom, ABaud, "", 0, 0, "");
}

TSearchDeviceRec TcpRec(const std::string& ASerial, const std::string& AAddress, std::int32_t APort = 7778)
{
    return TSearchDeviceRec::Create("Z", 0, ASerial, ConnectionTypeTCP, 0, 0, AAddress, APort, 0, "");
}

} // namespace

TEST(SearchDeviceRec, CreateKeepsTheFieldsInOrderAndAsStringFollowsTheConnectionType)
{
    // Arguments run name, model, serial, connection type, COM port, baud, address, TCP port, error
    // code, error text; type 0 prints in the COM form.
    auto Rec = TSearchDeviceRec::Create("Касса", 42, "0012", 0, 3, 115200, "", 0, 7, "x");
    EXPECT_EQ(Rec.Name, "Касса");
    EXPECT_EQ(Rec.ModelID, 42);
    EXPECT_EQ(Rec.ErrorCode, 7);
    EXPECT_EQ(Rec.ErrorDescription, "x");
    EXPECT_EQ(Rec.AsString(), "Касса [SN: 0012] [COM3, 115200]");
    // A network record prints address:port where a serial one prints COM port and baud.
    EXPECT_EQ(TcpRec("0012", "10.0.0.7").AsString(), "Z [SN: 0012] [10.0.0.7:7778]");
    // A type matching neither form prints as the empty string.
    Rec.ConnectionType = 3;
    EXPECT_EQ(Rec.AsString(), "");
}

TEST(SearchDeviceRecList, UniquenessAndLookups)
{
    struct TCase {
        const char* Name;
        std::vector<TSearchDeviceRec> Added;
        std::vector<bool> Appended;
        std::function<bool(const TSearchDeviceRecList&)> Check;
    };
    auto OnlyError = SerialRec("0012");
    OnlyError.ErrorCode = 5;
    OnlyError.ErrorDescription = "e";
    auto OtherCase = SerialRec("0012");
    OtherCase.Name = "z";
    // AddItemUnique returns whether it appended. Records equal but for the error fields count as
    // duplicates and the first stays, while a different baud, a name differing in case or another
    // connection type makes a new entry. HasDevice needs serial and type to match exactly, and
    // FindTCP gives the first network record or nothing.
    const std::vector<TCase> Cases{
        {"differs only in the error fields",
         {SerialRec("0012"), OnlyError},
         {true, false},
         [](const auto& L) { return L.Count() == 1 && L[0].ErrorCode == 0; }},
        {"differs only in the line speed",
         {SerialRec("0012", 3, 115200), SerialRec("0012", 3, 9600)},
         {true, true},
         [](const auto& L) { return L.Count() == 2; }},
        {"names compare case-sensitively",
         {SerialRec("0012"), OtherCase},
         {true, true},
         [](const auto& L) { return L.Count() == 2; }},
        {"serial and network are not merged",
         {SerialRec("0012"), TcpRec("0012", "10.0.0.7")},
         {true, true},
         [](const auto& L) { return L.Count() == 2 && L.HasDevice("0012", ConnectionTypeTCP); }},
        {"HasDevice needs the connection type",
         {SerialRec("0012")},
         {true},
         [](const auto& L) { return !L.HasDevice("0012", ConnectionTypeTCP) && L.HasDevice("0012", 0); }},
        {"HasDevice does not trim",
         {TcpRec("0012 ", "10.0.0.7")},
         {true},
         [](const auto& L) { return !L.HasDevice("0012", ConnectionTypeTCP); }},
        {"FindTCP on an empty list", {}, {}, [](const auto& L) { return !L.FindTCP().has_value(); }},
        {"FindTCP on serial records only",
         {SerialRec("1"), SerialRec("2")},
         {true, true},
         [](const auto& L) { return !L.FindTCP().has_value(); }},
        {"FindTCP gives the first network record",
         {SerialRec("1"), TcpRec("2", "10.0.0.2"), TcpRec("3", "10.0.0.3")},
         {true, true, true},
         [](const auto& L) { return L.FindTCP()->IPAddress == "10.0.0.2"; }},
    };
    for (const auto& C : Cases) {
        // A fresh list per case, so each starts empty.
        TSearchDeviceRecList List;
        std::vector<bool> Appended;
        // Collects each return value in order, to compare with the case's expected flags.
        for (const auto& Rec : C.Added)
            Appended.push_back(List.AddItemUnique(Rec));
        EXPECT_EQ(Appended, C.Appended) << C.Name;
        EXPECT_TRUE(C.Check(List)) << C.Name;
    }
}
