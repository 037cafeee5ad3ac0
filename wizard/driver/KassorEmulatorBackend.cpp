/*
 * Emulates the fiscal driver on Linux: every driver property lives in one record, and each driver
 * method is carried to an emulated register over a link. Properties and methods are found by name
 * in tables generated from their lists. A method packs properties into a request, Call sends it
 * over a link opened on demand through the supplied opener, retrying as allowed, and the answer is
 * unpacked back into properties while Finish sets ResultCodeDescription. Table access depends on
 * call order: set TableNumber, RowNumber and FieldNumber first; WriteTable sends the kind of value
 * property written or read last.
 */
#include "driver/KassorEmulatorBackend.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "platform/Clock.h"

using kktlink::TCommand;
using kktlink::TPayloadReader;
using kktlink::TPayloadWriter;

namespace {

using P = TKassorProperties;
using TMember = std::variant<std::int32_t P::*, bool P::*, std::string P::*, TKassorDate P::*, TKassorTime P::*>;

// The variant alternative of Member fixes the value type a property reads and accepts.
struct TPropertyEntry {
    std::string_view Name;
    TMember Member;
    bool Writable;
};

// Each name is the stringified member name, so the name callers use and the field it reaches come
// from one list entry.
const std::array Properties{
#define KASSOR_PROPERTY_ENTRY(NAME, TYPE) TPropertyEntry{#NAME, &P::NAME, true},
#define KASSOR_READONLY_ENTRY(NAME, TYPE) TPropertyEntry{#NAME, &P::NAME, false},
    KASSOR_PROPERTIES(KASSOR_PROPERTY_ENTRY, KASSOR_READONLY_ENTRY)
#undef KASSOR_READONLY_ENTRY
#undef KASSOR_PROPERTY_ENTRY
};

const TPropertyEntry* FindProperty(std::string_view AName)
{
    for (const auto& entry : Properties)
        if (entry.Name == AName)
            return &entry;
    return nullptr;
}

kktlink::TDate ToLinkDate(const TKassorDate& ADate)
{
    return {static_cast<int>(ADate.year()), static_cast<int>(static_cast<unsigned>(ADate.month())),
            static_cast<int>(static_cast<unsigned>(ADate.day()))};
}

// No validation: an out-of-range day or month gives a year_month_day whose ok() is false.
TKassorDate FromLinkDate(const kktlink::TDate& ADate)
{
    return TKassorDate{std::chrono::year{ADate.Year}, std::chrono::month{static_cast<unsigned>(ADate.Month)},
                       std::chrono::day{static_cast<unsigned>(ADate.Day)}};
}

constexpr std::string_view NoError = "Ошибок нет";
constexpr std::int32_t DefaultComNumber = 1;
constexpr std::int32_t DefaultBaudRate = 6; // 115200 bit/s
constexpr std::int32_t DefaultTCPPort = 7778;
constexpr const char* DefaultIPAddress = "192.168.137.111";
constexpr std::int32_t DefaultTimeoutMs = 1000;
constexpr std::int32_t DefaultTCPConnectionTimeoutMs = 5000;
constexpr std::int32_t DefaultPassword = 30;
constexpr TKassorDate NoDate{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}};

} // namespace

// Connection and table defaults for a fresh driver; every field not set here keeps the initialiser
// TKassorProperties gives it.
TKassorProperties DefaultKassorProperties()
{
    TKassorProperties props;
    props.ConnectionType = ctSerial;
    props.ComNumber = DefaultComNumber;
    props.BaudRate = DefaultBaudRate;
    props.TCPPort = DefaultTCPPort;
    props.IPAddress = DefaultIPAddress;
    props.UseIPAddress = true;
    props.Timeout = DefaultTimeoutMs;
    props.TCPConnectionTimeout = DefaultTCPConnectionTimeoutMs;
    props.CommandRetryCount = 1;
    props.MaxCommandSendCount = 1;
    props.MaxAnswerReadCount = 1;
    props.Password = DefaultPassword;
    props.TableNumber = 1;
    props.RowNumber = 1;
    props.FieldNumber = 1;
    props.ECRSoftDate = NoDate;
    props.Date = NoDate;
    props.ResultCodeDescription = NoError;
    return props;
}

// No link is opened here; the first method that talks to the register opens it through FOpener.
TKassorEmulatorBackend::TKassorEmulatorBackend(const TKassorDriverConfig& AConfig, TKassorLinkOpener AOpener)
    : FOpener(std::move(AOpener))
{
    FProps.DriverDescription = AConfig.Description;
    FProps.DriverMajorVersion = AConfig.MajorVersion;
    FProps.DriverMinorVersion = AConfig.MinorVersion;
    FProps.DriverRelease = AConfig.Release;
    FProps.DriverBuild = AConfig.Build;
}

TKassorValue TKassorEmulatorBackend::GetProperty(std::string_view AName)
{
    const auto* entry = FindProperty(AName);
    if (!entry)
        throw EOrvaneError(fmt::format("У драйвера ККТ нет свойства {}", AName));
    // The member is copied into the variant alternative of its own type.
    return std::visit([&](auto AMember) { return TKassorValue(FProps.*AMember); }, entry->Member);
}

void TKassorEmulatorBackend::SetProperty(std::string_view AName, const TKassorValue& AValue)
{
    const auto* entry = FindProperty(AName);
    if (!entry)
        throw EOrvaneError(fmt::format("У драйвера ККТ нет свойства {}", AName));
    if (!entry->Writable)
        throw EOrvaneError(fmt::format("Свойство {} драйвера ККТ только для чтения", AName));
    // The value must already hold the member's exact type: an int32_t sent to a bool property
    // raises rather than converting.
    std::visit(
        [&](auto AMember) {
            using T = std::remove_reference_t<decltype(FProps.*AMember)>;
            const auto* value = std::get_if<T>(&AValue);
            if (!value)
                throw EOrvaneError(fmt::format("Неверный тип значения свойства {} драйвера ККТ", AName));
            FProps.*AMember = *value;
        },
        entry->Member);
    // Remembers which value property was written last, so WriteTable sends that kind; a write that
    // raised above leaves the flag as it was.
    if (AName == "ValueOfFieldInteger")
        FLastValueIsString = false;
    else if (AName == "ValueOfFieldString")
        FLastValueIsString = true;
}

std::int32_t TKassorEmulatorBackend::Invoke(std::string_view AMethod)
{
    using TMethod = std::int32_t (TKassorEmulatorBackend::*)();
    static constexpr std::array Methods{
#define KASSOR_METHOD_ENTRY(NAME) std::pair<std::string_view, TMethod>{#NAME, &TKassorEmulatorBackend::NAME},
        KASSOR_METHODS(KASSOR_METHOD_ENTRY)
#undef KASSOR_METHOD_ENTRY
    };
    // Linear search over the method table; an unknown method raises instead of returning a result
    // code.
    for (const auto& [name, method] : Methods)
        if (name == AMethod)
            return (this->*method)();
    throw EOrvaneError(fmt::format("У драйвера ККТ нет метода {}", AMethod));
}

std::int32_t TKassorEmulatorBackend::Finish(std::int32_t AResult, std::string ADescription)
{
    // A zero result always shows the no-error text, whatever description came with it.
    FProps.ResultCodeDescription = AResult == 0 ? std::string(NoError) : std::move(ADescription);
    return AResult;
}

std::int32_t TKassorEmulatorBackend::Finish(const TCall& ACall)
{
    if (ACall.Result == 0)
        return Finish(0, {});
    if (ACall.Result < 0)
        return ACall.Result; // the link failure's text is already in place
    // A positive result is the register's error code, its text the first string of the answer; an
    // unreadable or empty text becomes a generic one, e.g. result 5 gives "Ошибка 5".
    TPayloadReader reader(ACall.Outputs);
    auto text = reader.String();
    if (reader.Failed() || text.empty())
        text = fmt::format("Ошибка {}", ACall.Result);
    return Finish(ACall.Result, std::move(text));
}

std::int32_t TKassorEmulatorBackend::FinishReading(const TCall& ACall, bool AReadFailed)
{
    // A zero result whose answer did not decode becomes lrBadAnswer, so the caller never sees
    // success without the properties being updated.
    if (ACall.Result == 0 && AReadFailed)
        return Finish(lrBadAnswer, "Неверный ответ ККТ");
    return Finish(ACall);
}

TLinkAnswer TKassorEmulatorBackend::OpenLink(std::uint32_t ATimeoutMs)
{
    TLinkAnswer failure;
    // The connection type is checked before the opener is asked, so a wrong type costs no attempt
    // at a device.
    if (FProps.ConnectionType != ctTCP && FProps.ConnectionType != ctSerial) {
        failure.Code = lrBadSettings;
        failure.Description = fmt::format("Неверные параметры связи: тип подключения {}", FProps.ConnectionType);
        return failure;
    }
    auto opened = FOpener(FProps, ATimeoutMs);
    // FLink takes whatever the opener gave, null included, so a failed open leaves no earlier link
    // behind.
    FLink = std::move(opened.Link);
    failure.Code = opened.Code;
    failure.Description = std::move(opened.Description);
    return failure;
}

TKassorEmulatorBackend::TCall TKassorEmulatorBackend::Call(TCommand ACommand, kktlink::TBytes APayload)
{
    TCall call;
    // A zero or negative Timeout fails before anything is sent.
    if (FProps.Timeout <= 0) {
        call.Result = Finish(lrBadSettings, fmt::format("Неверные параметры связи: таймаут {}", FProps.Timeout));
        return call;
    }
    const auto timeout = static_cast<std::uint32_t>(FProps.Timeout);
    // The sequence number is taken once per call, so every retry sends the same request bytes.
    const auto request =
        kktlink::MakeRequest(++FSequence, ACommand, static_cast<std::uint32_t>(FProps.Password), std::move(APayload));
    // At least one attempt even when CommandRetryCount is zero or negative.
    const int attempts = std::max(1, FProps.CommandRetryCount);
    TLinkAnswer answer;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto start = platform::Clock().NowMs();
        if (!FLink) {
            answer = OpenLink(timeout);
            if (!FLink) {
                // Settings that make no link do not get better by trying again.
                if (answer.Code == lrBadSettings)
                    break;
                continue;
            }
        }
        // Time spent opening comes out of the same attempt's budget: with Timeout 1000 and an open
        // that took 300 ms the exchange gets 700; an open taking 1200 leaves it 0.
        const auto spent = platform::Clock().NowMs() - start;
        answer = FLink->Exchange(request, spent < timeout ? static_cast<std::uint32_t>(timeout - spent) : 0);
        // A broken link or a garbled answer drops the link, so the next attempt or call opens a
        // fresh one.
        if (answer.Code == lrBroken || answer.Code == lrBadAnswer)
            FLink.reset();
        // Only silence and a broken link are retried; success, a bad answer and any other code end
        // the loop.
        if (answer.Code != lrNoAnswer && answer.Code != lrBroken)
            break;
    }
    // After the loop answer holds the last exchange or the last failed open; its description
    // becomes ResultCodeDescription, which Finish(const TCall&) leaves in place for a negative
    // code.
    if (answer.Code != lrOk) {
        call.Result = Finish(answer.Code, answer.Description);
        return call;
    }
    // The register's own result code; its payload holds the outputs, or for a nonzero code the
    // error text.
    call.Result = answer.Frame.Result();
    call.Outputs = std::move(answer.Frame.Payload);
    return call;
}

std::int32_t TKassorEmulatorBackend::Disconnect()
{
    FLink.reset();
    // The next call to the register opens a new link.
    return Finish(0, {});
}

std::int32_t TKassorEmulatorBackend::GetDeviceMetrics()
{
    const auto call = Call(TCommand::cmGetDeviceMetrics);
    TPayloadReader reader(call.Outputs);
    // Properties change only when the whole answer decodes, so a short answer leaves them as they
    // were; for a failed call nothing is read and FinishReading ignores the flag.
    if (call.Result == 0) {
        const auto model = reader.Int();
        auto description = reader.String();
        if (!reader.Failed()) {
            FProps.UModel = model;
            FProps.UDescription = std::move(description);
        }
    }
    return FinishReading(call, reader.Failed());
}

std::int32_t TKassorEmulatorBackend::GetECRStatus()
{
    const auto call = Call(TCommand::cmGetECRStatus);
    TPayloadReader reader(call.Outputs);
    if (call.Result == 0) {
        const auto mode = reader.Int();
        auto version = reader.String();
        const auto date = reader.Date();
        const auto build = reader.Int();
        if (!reader.Failed()) {
            FProps.ECRMode = mode;
            FProps.ECRSoftVersion = std::move(version);
            FProps.ECRSoftDate = FromLinkDate(date);
            FProps.ECRBuild = build;
        }
    }
    return FinishReading(call, reader.Failed());
}

std::int32_t TKassorEmulatorBackend::ReadSerialNumber()
{
    const auto call = Call(TCommand::cmReadSerialNumber);
    TPayloadReader reader(call.Outputs);
    if (call.Result == 0) {
        auto serial = reader.String();
        if (!reader.Failed())
            FProps.SerialNumber = std::move(serial);
    }
    return FinishReading(call, reader.Failed());
}

std::int32_t TKassorEmulatorBackend::GetFieldStruct()
{
    const auto call =
        Call(TCommand::cmGetFieldStruct,
             TPayloadWriter().Int(FProps.TableNumber).Int(FProps.RowNumber).Int(FProps.FieldNumber).Take());
    TPayloadReader reader(call.Outputs);
    if (call.Result == 0) {
        // FieldType is true for a string field and false for any other kind.
        const auto kind = reader.Byte();
        if (!reader.Failed())
            FProps.FieldType = kind == kktlink::ValueString;
    }
    return FinishReading(call, reader.Failed());
}

std::int32_t TKassorEmulatorBackend::ReadTable()
{
    const auto call =
        Call(TCommand::cmReadTable,
             TPayloadWriter().Int(FProps.TableNumber).Int(FProps.RowNumber).Int(FProps.FieldNumber).Take());
    TPayloadReader reader(call.Outputs);
    bool failed = false;
    if (call.Result == 0) {
        const auto kind = reader.Byte();
        if (kind == kktlink::ValueString) {
            auto text = reader.String();
            if (!reader.Failed())
                FProps.ValueOfFieldString = std::move(text);
        } else {
            const auto value = reader.Int();
            if (!reader.Failed())
                FProps.ValueOfFieldInteger = value;
        }
        // A kind byte that is neither string nor integer counts as a bad answer even when a value
        // after it decoded.
        failed = reader.Failed() || (kind != kktlink::ValueString && kind != kktlink::ValueInteger);
        if (!failed) {
            FProps.FieldType = kind == kktlink::ValueString;
            // Follows the kind just read, so a WriteTable right after writes back a value of the
            // same kind.
            FLastValueIsString = FProps.FieldType;
        }
    }
    return FinishReading(call, failed);
}

std::int32_t TKassorEmulatorBackend::WriteTable()
{
    TPayloadWriter payload;
    // Payload order: table, row, field, kind byte, then the value of that kind.
    payload.Int(FProps.TableNumber).Int(FProps.RowNumber).Int(FProps.FieldNumber);
    if (FLastValueIsString)
        payload.Byte(kktlink::ValueString).String(FProps.ValueOfFieldString);
    else
        payload.Byte(kktlink::ValueInteger).Int(FProps.ValueOfFieldInteger);
    return Finish(Call(TCommand::cmWriteTable, payload.Take()));
}

std::int32_t TKassorEmulatorBackend::ReadModelParamValue()
{
    const auto call = Call(TCommand::cmReadModelParam, TPayloadWriter().Int(FProps.ModelParamNumber).Take());
    TPayloadReader reader(call.Outputs);
    if (call.Result == 0) {
        const auto value = reader.Int();
        if (!reader.Failed())
            FProps.ModelParamValue = value;
    }
    return FinishReading(call, reader.Failed());
}

std::int32_t TKassorEmulatorBackend::ResetECR()
{
    return Finish(Call(TCommand::cmResetECR));
}

std::int32_t TKassorEmulatorBackend::RebootKKT()
{
    // The result is recorded first; the link is dropped whatever the result.
    const auto result = Finish(Call(TCommand::cmRebootKKT));
    // The register drops every link when it restarts.
    FLink.reset();
    return result;
}

std::int32_t TKassorEmulatorBackend::SaveParams()
{
    return Finish(Call(TCommand::cmSaveParams));
}

std::int32_t TKassorEmulatorBackend::ResetSettings()
{
    return Finish(Call(TCommand::cmResetSettings));
}

std::int32_t TKassorEmulatorBackend::SetDate()
{
    // SetDate and ConfirmDate both send the current Date property.
    return Finish(Call(TCommand::cmSetDate, TPayloadWriter().Date(ToLinkDate(FProps.Date)).Take()));
}

std::int32_t TKassorEmulatorBackend::ConfirmDate()
{
    return Finish(Call(TCommand::cmConfirmDate, TPayloadWriter().Date(ToLinkDate(FProps.Date)).Take()));
}

std::int32_t TKassorEmulatorBackend::SetTime()
{
    // The hh_mm_ss value is split into whole hours, minutes and seconds for the link.
    const kktlink::TTime time{static_cast<int>(FProps.Time.hours().count()),
                              static_cast<int>(FProps.Time.minutes().count()),
                              static_cast<int>(FProps.Time.seconds().count())};
    return Finish(Call(TCommand::cmSetTime, TPayloadWriter().Time(time).Take()));
}

std::int32_t TKassorEmulatorBackend::WriteLog()
{
    // The emulator driver keeps no log of its own.
    return Finish(0, {});
}
