/*
 * Simulates a register for the driver. Each backend from CreateBackend keeps its own property map
 * and passes every method call to TFakeRegister::Invoke. Invoke reads the link, table, row and
 * field from those properties and answers by writing results back into them. The reboot window,
 * Failures, Tables and Journal live in the register, so all backends share one device. Time moves
 * only through the injected clock, which Invoke sleeps on for each answered or unanswered call.
 * Reset restores the field layout the constructor starts with.
 */
#include "FakeRegister.h"

#include "core/OrvaneError.h"

namespace {

// Result codes for an unanswered call, a refused TCP connection and a field absent from Tables;
// success is 0.
constexpr std::int32_t NoAnswer = -1;
constexpr std::int32_t CannotConnect = -3;
constexpr std::int32_t NoSuchField = 6;

// Reads a property that must exist and hold T. A missing name makes at throw std::out_of_range,
// and a different stored type makes get throw std::bad_variant_access.
template <typename T>
T Prop(std::map<std::string, TKassorValue>& AProps, const std::string& AName)
{
    return std::get<T>(AProps.at(AName));
}

} // namespace

// Driver-side backend whose map starts with every name Invoke reads, so Prop always finds them.
// Setting an unknown name adds it; reading an unknown one throws.
class TFakeBackend final : public IKassorBackend {
public:
    explicit TFakeBackend(TFakeRegister& ARegister) : FRegister(ARegister)
    {
        // Integers start at zero, so a fresh backend is not on the TCP value and addresses table
        // 0, row 0, field 0, which is absent from Tables.
        for (const char* Name :
             {"ConnectionType", "ComNumber", "BaudRate", "TCPPort", "ProtocolType", "PlainTransferMode",
              "TCPConnectionTimeout", "CommandRetryCount", "MaxCommandSendCount", "MaxAnswerReadCount", "TableNumber",
              "RowNumber", "FieldNumber", "ValueOfFieldInteger", "ModelParamNumber", "ModelParamValue", "UModel",
              "ECRMode", "ECRBuild"})
            FProps[Name] = std::int32_t{0};
        // An unanswered call sleeps this long on the clock, so a fresh backend costs 1000 ms per
        // missing answer.
        FProps["Timeout"] = std::int32_t{1000};
        FProps["Password"] = std::int32_t{30};
        for (const char* Name : {"IPAddress", "ValueOfFieldString", "UDescription", "SerialNumber", "ECRSoftVersion",
                                 "ResultCodeDescription"})
            FProps[Name] = std::string();
        FProps["DriverDescription"] = std::string("fake");
        // Invoke overwrites FieldType with true for string fields and false for integer ones.
        for (const char* Name : {"UseIPAddress", "OFDExchangeSuspended", "FieldType"})
            FProps[Name] = false;
    }

    // Unknown names throw EOrvaneError rather than yield a default, so reading a name the fake
    // never sets fails the test.
    TKassorValue GetProperty(std::string_view AName) override
    {
        const auto Found = FProps.find(std::string(AName));
        if (Found == FProps.end())
            throw EOrvaneError("no property " + std::string(AName));
        return Found->second;
    }

    void SetProperty(std::string_view AName, const TKassorValue& AValue) override
    {
        FProps[std::string(AName)] = AValue;
    }

    // Hands this backend's own map to the register, so results land where the driver reads them.
    std::int32_t Invoke(std::string_view AMethod) override { return FRegister.Invoke(FProps, std::string(AMethod)); }

private:
    // Held by reference, so the register must outlive every backend it creates.
    TFakeRegister& FRegister;
    std::map<std::string, TKassorValue> FProps;
};

TFakeRegister::TFakeRegister(platform::IClock& AClock) : FClock(AClock)
{
    // Runs here so the default Tables layout exists before any backend is made.
    Reset();
}

void TFakeRegister::Reset()
{
    RebootMs = 5000;
    ListensAfterReboot.clear();
    ListensAnywhereAfterReboot = false;
    SerialAfterReboot = true;
    Failures.clear();
    FailureTexts.clear();
    LiveField = nullptr;
    Tables.clear();
    Journal.clear();
    FRebooted = false;
    FRebootEndsMs = 0;
    // Table 16 gets rows 1 to 3 with integer fields 1 to 24. Table 21 row 1 gets nine integer
    // fields, after which fields 7 and 8 are replaced by strings.
    for (int Row = 1; Row <= 3; ++Row)
        for (int Field = 1; Field <= 24; ++Field)
            Tables[{16, Row, Field}] = std::int32_t{0};
    for (int Field = 1; Field <= 9; ++Field)
        Tables[{21, 1, Field}] = std::int32_t{0};
    Tables[{21, 1, 7}] = std::string();
    Tables[{21, 1, 8}] = std::string();
}

std::unique_ptr<IKassorBackend> TFakeRegister::CreateBackend()
{
    return std::make_unique<TFakeBackend>(*this);
}

// Answers one method call. It works out the link, times out or refuses during and after a reboot,
// applies configured failures, then carries out the method.
std::int32_t TFakeRegister::Invoke(std::map<std::string, TKassorValue>& AProps, const std::string& AMethod)
{
    // Every exit goes through Finish, which writes the description the driver reports: a fixed
    // success text for 0, else AText.
    auto Finish = [&](std::int32_t ACode, const std::string& AText) {
        AProps["ResultCodeDescription"] = ACode == 0 ? std::string("Ошибок нет") : AText;
        return ACode;
    };
    // These two succeed even inside the reboot window and take no clock time; only Disconnect is
    // journalled.
    if (AMethod == "Disconnect" || AMethod == "WriteLog") {
        if (AMethod == "Disconnect")
            Journal.push_back(AMethod);
        return Finish(0, {});
    }

    const bool Tcp = Prop<std::int32_t>(AProps, "ConnectionType") == 6;
    const auto Link =
        Tcp ? Prop<std::string>(AProps, "IPAddress") + ":" + std::to_string(Prop<std::int32_t>(AProps, "TCPPort"))
            : std::string("COM");
    const auto Now = FClock.NowMs();
    // Inside the reboot window, or on serial after a reboot when SerialAfterReboot is false, the
    // call costs the full Timeout and gets NoAnswer. Example: RebootKKT at 2000 with RebootMs 5000
    // makes every call before 7000 time out.
    if (Now < FRebootEndsMs || (FRebooted && !Tcp && !SerialAfterReboot)) {
        FClock.SleepMs(static_cast<std::uint32_t>(Prop<std::int32_t>(AProps, "Timeout")));
        return Finish(NoAnswer, "Нет связи: ККТ не отвечает");
    }
    // Past the window, a TCP link must be listed unless ListensAnywhereAfterReboot is set. Before
    // any reboot FRebooted is false and every link is answered.
    if (FRebooted && Tcp && !ListensAnywhereAfterReboot && !ListensAfterReboot.count(Link)) {
        FClock.SleepMs(1);
        return Finish(CannotConnect, "Нет связи: не удалось подключиться к " + Link);
    }
    // An answered call costs one millisecond, which also advances Now for the next call.
    FClock.SleepMs(1);

    // Table, row and field are read for every method, so a failure keyed "WriteTable 21.1.6"
    // matches only when the driver addressed that field.
    const TField Field{Prop<std::int32_t>(AProps, "TableNumber"), Prop<std::int32_t>(AProps, "RowNumber"),
                       Prop<std::int32_t>(AProps, "FieldNumber")};
    const auto FieldText = std::to_string(std::get<0>(Field)) + "." + std::to_string(std::get<1>(Field)) + "." +
                           std::to_string(std::get<2>(Field));
    // The plain method key is checked first, so a failure set by method wins. A failure journals
    // "<method> failed" and skips the method's effect.
    for (const auto& Key : {AMethod, AMethod + " " + FieldText}) {
        if (const auto Failure = Failures.find(Key); Failure != Failures.end()) {
            const auto Text =
                FailureTexts.count(Key) ? FailureTexts.at(Key) : "Ошибка устройства " + std::to_string(Failure->second);
            Journal.push_back(AMethod + " failed");
            return Finish(Failure->second, Text);
        }
    }

    // These set ECRMode 4 and journal the link and time, e.g. "GetECRStatus COM @3001".
    if (AMethod == "GetECRStatus" || AMethod == "SaveParams" || AMethod == "ResetECR") {
        AProps["ECRMode"] = std::int32_t{4};
        Journal.push_back(AMethod + " " + Link + " @" + std::to_string(Now));
        return Finish(0, {});
    }
    // Opens the reboot window from Now; FRebooted stays set until Reset.
    if (AMethod == "RebootKKT") {
        Journal.push_back(AMethod + " @" + std::to_string(Now));
        FRebooted = true;
        FRebootEndsMs = Now + RebootMs;
        return Finish(0, {});
    }
    // A field missing from Tables fails with NoSuchField for all three methods. The stored
    // alternative, not the driver, decides which value property a write takes and FieldType
    // reports.
    if (AMethod == "ReadTable" || AMethod == "GetFieldStruct" || AMethod == "WriteTable") {
        const auto Stored = Tables.find(Field);
        if (Stored == Tables.end())
            return Finish(NoSuchField, "Некорректный номер поля");
        const bool IsString = std::holds_alternative<std::string>(Stored->second);
        AProps["FieldType"] = IsString;
        if (AMethod == "WriteTable") {
            if (IsString)
                Stored->second = Prop<std::string>(AProps, "ValueOfFieldString");
            else
                Stored->second = Prop<std::int32_t>(AProps, "ValueOfFieldInteger");
            Journal.push_back("WriteTable " + FieldText + "=" +
                              (IsString ? std::get<std::string>(Stored->second)
                                        : std::to_string(std::get<std::int32_t>(Stored->second))));
        } else if (AMethod == "ReadTable") {
            auto Value = Stored->second;
            // LiveField may override the stored value only after a reboot. Here Now is at or past
            // FRebootEndsMs, because earlier calls returned NoAnswer, so the time since boot
            // cannot underflow.
            if (LiveField && FRebooted)
                if (const auto Live = LiveField(Field, Now - FRebootEndsMs))
                    Value = *Live;
            if (IsString)
                AProps["ValueOfFieldString"] = std::get<std::string>(Value);
            else
                AProps["ValueOfFieldInteger"] = std::get<std::int32_t>(Value);
        }
        return Finish(0, {});
    }
    // Any other method succeeds with no effect and no journal line.
    return Finish(0, {});
}
