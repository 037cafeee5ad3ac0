/*
 * Tests the emulator's parts directly, with no process. TRegisterModel runs request frames built
 * by the payload helpers here and returns a result code, a payload and a reboot flag.
 * TCommandProcessor puts a TFaultControl and an optional TCommandJournal in front of the model and
 * decides whether to answer, drop or stay silent. Most tests build a fresh model, so table writes
 * never carry over. The reboot test replaces the global clock and sets it back to null at its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "Announcer.h"
#include "CommandJournal.h"
#include "CommandProcessor.h"
#include "EmulatorProcess.h"
#include "FaultPlan.h"
#include "RegisterModel.h"
#include "platform/Clock.h"

using namespace kktemu;
using kktlink::TCommand;
using kktlink::TPayloadReader;
using kktlink::TPayloadWriter;

namespace {

// The password the model accepts; 31 is refused below.
constexpr std::uint32_t Password = 30;

// Request frame number 1 with the given command, payload and password.
kktlink::TFrame Request(TCommand ACommand, kktlink::TBytes APayload = {}, std::uint32_t APassword = Password)
{
    return kktlink::MakeRequest(1, ACommand, APassword, std::move(APayload));
}

// Table, row and field as three integers: the payload of the read and field-struct commands, and
// the start of a write's payload.
kktlink::TBytes Address(int ATable, int ARow, int AField)
{
    return TPayloadWriter().Int(ATable).Int(ARow).Int(AField).Take();
}

// A write payload: the address, then a value-kind byte, then the value.
kktlink::TBytes WriteInt(int ATable, int ARow, int AField, std::int32_t AValue)
{
    return TPayloadWriter().Int(ATable).Int(ARow).Int(AField).Byte(kktlink::ValueInteger).Int(AValue).Take();
}

kktlink::TBytes WriteStr(int ATable, int ARow, int AField, const std::string& AValue)
{
    return TPayloadWriter().Int(ATable).Int(ARow).Int(AField).Byte(kktlink::ValueString).String(AValue).Take();
}

TRegisterModel MakeModel(TDeviceFamily AFamily = TDeviceFamily::dfW, TCondition ACondition = TCondition::cnReady)
{
    TRegisterSettings settings;
    settings.Identity = DefaultIdentity(AFamily);
    settings.Condition = ACondition;
    return TRegisterModel(settings);
}

// The wizard's family rules: the model number in front of the UIN's last seven characters, and
// marks inside the serial number.
std::string Classify(const TDeviceIdentity& AId)
{
    const auto& sn = AId.SerialNumber;
    auto at = [&](std::size_t APos, std::string_view AText) {
        // APos counts from 1, so at(6, ...) compares four characters from index 5 and needs at
        // least nine characters in the serial.
        return sn.size() >= APos - 1 + 4 && sn.compare(APos - 1, 4, AText) == 0;
    };
    if (!sn.empty() && (at(6, "7701") || at(6, "7801") || at(7, "0121")))
        return "w";
    int model = 100000;
    if (AId.UIN.size() > 7) {
        const auto head = AId.UIN.substr(0, AId.UIN.size() - 7);
        int value = 0;
        const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), value);
        // end must reach the end of the head, so a head such as "14a" does not count as model 14.
        if (ec == std::errc{} && end == head.data() + head.size())
            model = value;
    }
    for (int m : {12, 19, 42, 52})
        if (model == m)
            return "nxp";
    for (int m : {112, 119, 142, 152})
        if (model == m)
            return "mh";
    return "unknown";
}

} // namespace

// Every default identity must be sorted into its own family, and each family name must map back to
// its family.
TEST(RegisterIdentity, EachFamilyIsSortedIntoItself)
{
    for (const auto family :
         {TDeviceFamily::dfNXP, TDeviceFamily::dfMH, TDeviceFamily::dfW, TDeviceFamily::dfUnknown}) {
        const auto id = DefaultIdentity(family);
        EXPECT_EQ(Classify(id), FamilyName(family)) << id.UIN << " " << id.SerialNumber;
        EXPECT_EQ(FamilyByName(FamilyName(family)), family);
    }
}

TEST(RegisterModel, AnswersIdentityCommands)
{
    auto model = MakeModel(TDeviceFamily::dfMH);
    auto metrics = model.Execute(Request(TCommand::cmGetDeviceMetrics));
    ASSERT_EQ(metrics.Result, rcOk);
    TPayloadReader m(metrics.Payload);
    // 142, the same model number that the MH UIN starts with.
    EXPECT_EQ(m.Int(), 142);
    EXPECT_EQ(m.String(), model.Identity().Description);

    auto serial = model.Execute(Request(TCommand::cmReadSerialNumber));
    TPayloadReader s(serial.Payload);
    EXPECT_EQ(s.String(), "0020698765432");

    auto uin = model.Execute(Request(TCommand::cmReadTable, Address(23, 1, 11)));
    TPayloadReader u(uin.Payload);
    EXPECT_EQ(u.Byte(), kktlink::ValueString);
    EXPECT_EQ(u.String(), "1420005678");
}

struct TFieldCase {
    const char* Name;
    kktlink::TBytes Payload;
    TCommand Command;
    std::int32_t Result;
};

TEST(RegisterModel, TableAccessChecksAddressTypeRangeAndAccess)
{
    // The payload helpers make the malformed cases too: an address cut to two integers, a
    // value-kind byte of 9, and one extra byte after a valid write. String writes must be valid
    // UTF-8 and no longer than 32 bytes (33 is rejected). Table 16 takes rows 1 to 3 and fields up
    // to 24.
    const std::vector<TFieldCase> cases{
        {"integer write", WriteInt(16, 3, 5, 168), TCommand::cmWriteTable, rcOk},
        {"string write", WriteStr(21, 1, 7, "Касса-1"), TCommand::cmWriteTable, rcOk},
        {"string into integer field", WriteStr(16, 1, 3, "192"), TCommand::cmWriteTable, rcBadValueType},
        {"integer into string field", WriteInt(21, 1, 8, 5), TCommand::cmWriteTable, rcBadValueType},
        {"octet too big", WriteInt(16, 1, 3, 256), TCommand::cmWriteTable, rcValueOutOfRange},
        {"negative port", WriteInt(21, 1, 4, -1), TCommand::cmWriteTable, rcValueOutOfRange},
        {"string too long", WriteStr(21, 1, 7, std::string(33, 'x')), TCommand::cmWriteTable, rcValueOutOfRange},
        {"four-byte character", WriteStr(21, 1, 7, "\xF0\x9F\x98\x80"), TCommand::cmWriteTable, rcOk},
        {"Latin-1 byte", WriteStr(21, 1, 7, "Caf\xE9"), TCommand::cmWriteTable, rcBadCharacters},
        {"lone continuation byte", WriteStr(21, 1, 7, "\x80"), TCommand::cmWriteTable, rcBadCharacters},
        {"character cut short", WriteStr(21, 1, 8, "\xD0"), TCommand::cmWriteTable, rcBadCharacters},
        {"overlong slash", WriteStr(23, 1, 9, "\xC0\xAF"), TCommand::cmWriteTable, rcBadCharacters},
        {"surrogate", WriteStr(21, 1, 7, "\xED\xA0\x80"), TCommand::cmWriteTable, rcBadCharacters},
        {"beyond U+10FFFF", WriteStr(21, 1, 7, "\xF4\x90\x80\x80"), TCommand::cmWriteTable, rcBadCharacters},
        {"read-only Wi-Fi state", WriteInt(21, 1, 5, 2), TCommand::cmWriteTable, rcFieldReadOnly},
        {"read-only UIN", WriteStr(23, 1, 11, "1"), TCommand::cmWriteTable, rcFieldReadOnly},
        {"no table 17", Address(17, 1, 1), TCommand::cmReadTable, rcBadTable},
        {"row 4 of table 16", Address(16, 4, 1), TCommand::cmReadTable, rcBadRow},
        {"row 0", Address(16, 0, 1), TCommand::cmGetFieldStruct, rcBadRow},
        {"row 2 of table 21", Address(21, 2, 1), TCommand::cmReadTable, rcBadRow},
        {"field 25 of table 16", Address(16, 1, 25), TCommand::cmReadTable, rcBadField},
        {"field 0", Address(23, 1, 0), TCommand::cmReadTable, rcBadField},
        {"address cut short", TPayloadWriter().Int(16).Int(1).Take(), TCommand::cmReadTable, rcBadLength},
        {"unknown value kind", TPayloadWriter().Int(16).Int(1).Int(3).Byte(9).Int(1).Take(), TCommand::cmWriteTable,
         rcBadValueType},
        {"trailing bytes",
         [] {
             auto b = WriteInt(16, 1, 3, 1);
             b.push_back(0);
             return b;
         }(),
         TCommand::cmWriteTable, rcBadLength},
    };
    // A fresh model per case, so an accepted write cannot change a later case.
    for (const auto& c : cases) {
        auto model = MakeModel();
        const auto outcome = model.Execute(Request(c.Command, c.Payload));
        EXPECT_EQ(outcome.Result, c.Result) << c.Name;
        // A refusal carries the text ResultDescription gives for its code.
        if (c.Result != rcOk) {
            TPayloadReader reader(outcome.Payload);
            EXPECT_EQ(reader.String(), ResultDescription(c.Result)) << c.Name;
        }
    }
}

// A read answers with the kind byte and then the value. Other rows keep their own values, so
// writing row 2 leaves row 1 at 0. GetFieldStruct answers with the kind byte, a word (2 for the
// port, 32 for the network name), two integers (1 and 65535 for the port) and the field's name.
TEST(RegisterModel, WrittenValuesReadBackAndFieldStructTellsTheType)
{
    auto model = MakeModel();
    ASSERT_EQ(model.Execute(Request(TCommand::cmWriteTable, WriteInt(16, 2, 3, 192))).Result, rcOk);
    ASSERT_EQ(model.Execute(Request(TCommand::cmWriteTable, WriteStr(21, 1, 8, "пароль"))).Result, rcOk);

    TPayloadReader i(model.Execute(Request(TCommand::cmReadTable, Address(16, 2, 3))).Payload);
    EXPECT_EQ(i.Byte(), kktlink::ValueInteger);
    EXPECT_EQ(i.Int(), 192);
    TPayloadReader other(model.Execute(Request(TCommand::cmReadTable, Address(16, 1, 3))).Payload);
    other.Byte();
    EXPECT_EQ(other.Int(), 0) << "rows are separate";
    TPayloadReader s(model.Execute(Request(TCommand::cmReadTable, Address(21, 1, 8))).Payload);
    EXPECT_EQ(s.Byte(), kktlink::ValueString);
    EXPECT_EQ(s.String(), "пароль");

    TPayloadReader port(model.Execute(Request(TCommand::cmGetFieldStruct, Address(21, 1, 4))).Payload);
    EXPECT_EQ(port.Byte(), kktlink::ValueInteger);
    EXPECT_EQ(port.Word(), 2);
    EXPECT_EQ(port.Int(), 1);
    EXPECT_EQ(port.Int(), 65535);
    EXPECT_EQ(port.String(), "TCP порт");
    TPayloadReader name(model.Execute(Request(TCommand::cmGetFieldStruct, Address(21, 1, 7))).Payload);
    EXPECT_EQ(name.Byte(), kktlink::ValueString);
    EXPECT_EQ(name.Word(), 32);
}

// Parameters 72, 73 and 75 answer with a table number, and row 1 field 1 of that table must be
// readable on NXP and W. W answers 25 for 72, NXP answers 19 for 73, and 74 is refused.
TEST(RegisterModel, ModelParametersNameExistingTables)
{
    for (const auto family : {TDeviceFamily::dfNXP, TDeviceFamily::dfW}) {
        auto model = MakeModel(family);
        for (const int param : {72, 73, 75}) {
            auto outcome = model.Execute(Request(TCommand::cmReadModelParam, TPayloadWriter().Int(param).Take()));
            ASSERT_EQ(outcome.Result, rcOk);
            const auto table = TPayloadReader(outcome.Payload).Int();
            EXPECT_EQ(model.Execute(Request(TCommand::cmReadTable, Address(table, 1, 1))).Result, rcOk)
                << "param " << param << " -> table " << table;
        }
    }
    auto w = MakeModel(TDeviceFamily::dfW);
    EXPECT_EQ(
        TPayloadReader(w.Execute(Request(TCommand::cmReadModelParam, TPayloadWriter().Int(72).Take())).Payload).Int(),
        25);
    auto nxp = MakeModel(TDeviceFamily::dfNXP);
    EXPECT_EQ(
        TPayloadReader(nxp.Execute(Request(TCommand::cmReadModelParam, TPayloadWriter().Int(73).Take())).Payload).Int(),
        19);
    EXPECT_EQ(nxp.Execute(Request(TCommand::cmReadModelParam, TPayloadWriter().Int(74).Take())).Result,
              rcBadModelParam);
}

TEST(RegisterModel, WrongPasswordAndUnknownCommandAreRefused)
{
    auto model = MakeModel();
    EXPECT_EQ(model.Execute(Request(TCommand::cmGetDeviceMetrics, {}, 31)).Result, rcBadPassword);
    auto unknown = Request(TCommand::cmGetDeviceMetrics);
    unknown.Command = 0x0999;
    EXPECT_EQ(model.Execute(unknown).Result, rcUnknownCommand);
    // GetECRStatus takes no payload, so a single byte gives rcBadLength.
    EXPECT_EQ(model.Execute(Request(TCommand::cmGetECRStatus, {1})).Result, rcBadLength);
}

namespace {

// AMode is written only when the result is rcOk, so callers keep their old value on a failure.
std::int32_t StatusResult(TRegisterModel& AModel, std::int32_t* AMode = nullptr)
{
    const auto outcome = AModel.Execute(Request(TCommand::cmGetECRStatus));
    if (AMode && outcome.Result == rcOk)
        *AMode = TPayloadReader(outcome.Payload).Int();
    return outcome.Result;
}

} // namespace

// cnAwaitingReset answers rcOk in mode 9 and moves to mode 3 after the reset. Each other condition
// keeps its code, 116, 120 or 121, until both the reset and the full clock are done. The reset
// also puts 16.1.3 back from 10 to 0. Date and confirmation without the time still leave the code
// in place, and only the full clock brings rcOk in mode 4.
TEST(RegisterModel, StatusRecoveryLeadsBackToNormalWork)
{
    // A failing state lasts until the reset and then the whole clock: date, confirmation, time.
    const std::array<std::pair<TCondition, std::int32_t>, 4> starts{{
        {TCondition::cnAwaitingReset, rcOk},
        {TCondition::cnSettingsDamaged, 116},
        {TCondition::cnMemoryError, 120},
        {TCondition::cnUninitialised, 121},
    }};
    const auto date = TPayloadWriter().Date({2025, 3, 14}).Take();
    const auto setClock = [&](TRegisterModel& AModel, bool AWithTime) {
        EXPECT_EQ(AModel.Execute(Request(TCommand::cmSetDate, date)).Result, rcOk);
        EXPECT_EQ(AModel.Execute(Request(TCommand::cmConfirmDate, date)).Result, rcOk);
        if (AWithTime) {
            EXPECT_EQ(AModel.Execute(Request(TCommand::cmSetTime, TPayloadWriter().Time({9, 30, 0}).Take())).Result,
                      rcOk);
        }
    };
    for (const auto& [condition, code] : starts) {
        SCOPED_TRACE(code);
        auto model = MakeModel(TDeviceFamily::dfW, condition);
        std::int32_t mode = 0;
        EXPECT_EQ(StatusResult(model, &mode), code);
        if (code == rcOk) {
            EXPECT_EQ(mode, 9);
        }
        setClock(model, true);
        EXPECT_EQ(StatusResult(model), code) << "the clock alone does not lead out";

        ASSERT_EQ(model.Execute(Request(TCommand::cmWriteTable, WriteInt(16, 1, 3, 10))).Result, rcOk);
        ASSERT_EQ(model.Execute(Request(TCommand::cmResetSettings)).Result, rcOk);
        EXPECT_EQ(StatusResult(model, &mode), code);
        if (code == rcOk) {
            EXPECT_EQ(mode, 3);
        }
        TPayloadReader octet(model.Execute(Request(TCommand::cmReadTable, Address(16, 1, 3))).Payload);
        octet.Byte();
        EXPECT_EQ(octet.Int(), 0) << "settings are back at factory values";

        setClock(model, false);
        EXPECT_EQ(StatusResult(model), code) << "the time is still to be set";
        setClock(model, true);
        EXPECT_EQ(StatusResult(model, &mode), rcOk);
        EXPECT_EQ(mode, 4);
    }
}

// Confirming before any date is set is a mismatch, and so is confirming a date other than the one
// set. February 30 is a bad date, and 24:00:00 is a bad time.
TEST(RegisterModel, DateAndTimeAreChecked)
{
    auto model = MakeModel();
    const auto date = [](int y, int m, int d) { return TPayloadWriter().Date({y, m, d}).Take(); };
    EXPECT_EQ(model.Execute(Request(TCommand::cmConfirmDate, date(2025, 1, 1))).Result, rcDateMismatch);
    EXPECT_EQ(model.Execute(Request(TCommand::cmSetDate, date(2025, 2, 30))).Result, rcBadDate);
    EXPECT_EQ(model.Execute(Request(TCommand::cmSetDate, date(2025, 1, 1))).Result, rcOk);
    EXPECT_EQ(model.Execute(Request(TCommand::cmConfirmDate, date(2025, 1, 2))).Result, rcDateMismatch);
    EXPECT_EQ(model.Execute(Request(TCommand::cmSetTime, TPayloadWriter().Time({24, 0, 0}).Take())).Result, rcBadTime);
}

// The manual clock starts at 1000 and the reboot takes 5000 ms. At 5999 the register is still
// down, and at exactly 6000 it is up, so it stays down while less than the reboot time has passed.
// The clock is reset to null at the end, and the EXPECTs above never return early, so that line
// always runs.
TEST(RegisterModel, RebootKeepsTheRegisterDownForItsRebootTime)
{
    platform::TManualClock clock(1000);
    platform::SetClock(&clock);
    TRegisterSettings settings;
    settings.RebootTimeMs = 5000;
    TRegisterModel model(settings);
    EXPECT_FALSE(model.Rebooting());
    const auto outcome = model.Execute(Request(TCommand::cmRebootKKT));
    EXPECT_EQ(outcome.Result, rcOk);
    EXPECT_TRUE(outcome.Reboot);
    clock.Advance(4999);
    EXPECT_TRUE(model.Rebooting());
    clock.Advance(1);
    EXPECT_FALSE(model.Rebooting());
    platform::SetClock(nullptr);
}

// The form is Name=Result with an optional :Count, and the Count is 0 when none is given. A
// missing '=', an unknown command, a non-number, a result of 0, a count of 0 and an empty count
// all throw invalid_argument.
TEST(FaultPlan, ParsesCommandFaults)
{
    const auto always = ParseCommandFault("WriteTable=120");
    EXPECT_EQ(always.Command, TCommand::cmWriteTable);
    EXPECT_EQ(always.Result, 120);
    EXPECT_EQ(always.Count, 0u);
    const auto once = ParseCommandFault("ResetSettings=147:1");
    EXPECT_EQ(once.Result, 147);
    EXPECT_EQ(once.Count, 1u);
    for (const char* bad :
         {"WriteTable", "Nothing=1", "WriteTable=x", "WriteTable=0", "WriteTable=5:0", "WriteTable=5:"})
        EXPECT_THROW(ParseCommandFault(bad), std::invalid_argument) << bad;
}

// The ResetSettings fault gives 147 once, and the second reset gives 0. With DropAfter 4, commands
// 1 to 4 are answered, the fifth is dropped and journaled as "result=none", and the sixth is
// answered again. The journal escapes quotes, backslashes and newlines, keeps valid UTF-8, and
// writes an invalid byte as \xE9. Its result, 15, is the character refusal.
TEST(CommandProcessor, AppliesFaultsInOrderAndJournalsEveryCommand)
{
    TTempFolder folder;
    const auto journalFile = folder.Path() + "/journal";
    auto model = MakeModel();
    TCommandJournal journal(journalFile);
    TFaultPlan plan;
    plan.CommandFaults.push_back(ParseCommandFault("ResetSettings=147:1"));
    plan.DropAfter = 4;
    plan.AnswerDelayMs = 25;
    TFaultControl faults(plan);
    TCommandProcessor processor(model, faults, &journal);

    auto r1 = processor.Process(Request(TCommand::cmResetSettings));
    EXPECT_EQ(r1.Action, TReply::TAction::raAnswer);
    // The 25 ms answer delay is handed back in the reply; it is not slept here.
    EXPECT_EQ(r1.DelayMs, 25u);
    EXPECT_EQ(processor.Process(Request(TCommand::cmResetSettings)).Action, TReply::TAction::raAnswer);
    EXPECT_EQ(processor.Process(Request(TCommand::cmWriteTable, WriteStr(21, 1, 7, "a \"b\\"))).Action,
              TReply::TAction::raAnswer);
    EXPECT_EQ(processor.Process(Request(TCommand::cmSetDate, TPayloadWriter().Date({2025, 3, 4}).Take())).Action,
              TReply::TAction::raAnswer);
    EXPECT_EQ(processor.Process(Request(TCommand::cmGetECRStatus)).Action, TReply::TAction::raDrop);
    EXPECT_EQ(processor.Process(Request(TCommand::cmGetECRStatus)).Action, TReply::TAction::raAnswer)
        << "the drop happens once";
    EXPECT_EQ(processor.Process(Request(TCommand::cmWriteTable, WriteStr(21, 1, 7, "Caf\xE9 \xD0\x9A\n"))).Action,
              TReply::TAction::raAnswer);

    // The answer frame to the first reset carries the fault's 147, not the model's own result.
    auto answer = kktlink::TFrameDecoder();
    answer.Feed(r1.Bytes.data(), r1.Bytes.size());
    EXPECT_EQ(answer.Next()->Result(), 147);

    std::ifstream in(journalFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected{
        "1 ResetSettings result=147",
        "2 ResetSettings result=0",
        "3 WriteTable table=21 row=1 field=7 value=\"a \\\"b\\\\\" result=0",
        "4 SetDate date=2025-03-04 result=0",
        "5 GetECRStatus result=none",
        "6 GetECRStatus result=0",
        "7 WriteTable table=21 row=1 field=7 value=\"Caf\\xE9 К\\n\" result=15",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CommandJournal, EachCommandIsDescribedAsTheJournalFormatSays)
{
    // Malformed payloads are still described, with defaults and a trailing "malformed": a missing
    // field shows as 0, and a one-byte date shows as 2000-01-01.
    const std::vector<std::pair<kktlink::TFrame, std::string>> cases{
        {Request(TCommand::cmReadModelParam, TPayloadWriter().Int(72).Take()), "ReadModelParam param=72"},
        {Request(TCommand::cmConfirmDate, TPayloadWriter().Date({2025, 3, 4}).Take()), "ConfirmDate date=2025-03-04"},
        {Request(TCommand::cmSetTime, TPayloadWriter().Time({9, 5, 0}).Take()), "SetTime time=09:05:00"},
        {Request(TCommand::cmWriteTable, WriteInt(16, 1, 3, -7)), "WriteTable table=16 row=1 field=3 value=-7"},
        {Request(TCommand::cmReadTable, TPayloadWriter().Int(16).Int(1).Take()),
         "ReadTable table=16 row=1 field=0 malformed"},
        {Request(TCommand::cmSetDate, {7}), "SetDate date=2000-01-01 malformed"},
        {Request(TCommand::cmResetECR), "ResetECR"},
    };
    for (const auto& [request, text] : cases)
        EXPECT_EQ(DescribeRequest(request), text);
}

// Under "mute", a request is answered with silence. A frame of answer kind is silent even with no
// faults, because the register ignores answers sent to it.
TEST(CommandProcessor, MuteJournalsButNeverAnswers)
{
    auto model = MakeModel();
    TFaultPlan plan;
    plan.Mute = true;
    TFaultControl faults(plan);
    TCommandProcessor processor(model, faults, nullptr);
    EXPECT_EQ(processor.Process(Request(TCommand::cmGetDeviceMetrics)).Action, TReply::TAction::raSilence);
    auto answerKind = Request(TCommand::cmGetDeviceMetrics);
    answerKind.Kind = kktlink::KindAnswer;
    TFaultControl none;
    TCommandProcessor plain(model, none, nullptr);
    EXPECT_EQ(plain.Process(answerKind).Action, TReply::TAction::raSilence)
        << "answers sent to the register are ignored";
}

TEST(Announcer, TextCarriesSerialAddressAndPort)
{
    // The announcement format: serial number, then address, then port after "; port:".
    EXPECT_EQ(AnnouncementText("0012", "10.0.0.7", 7778), "SN:0012;IP:10.0.0.7; port:7778");
}
