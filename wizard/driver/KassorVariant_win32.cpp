/*
 * Converts the driver's values to and from automation VARIANTs and OLE DATEs. The index of
 * TKassorValue's alternative chooses the VARIANT type, and the static_asserts tie each index to
 * its alternative, so reordering the variant stops compilation.
 */
#include "driver/KassorVariant_win32.h"

#include <chrono>
#include <cmath>
#include <string>
#include <variant>

#include "platform/WideText_win32.h"

namespace {

using namespace std::chrono;

// Day 0 of OLE DATE, so 31 December 1899 is 1.0 and 29 December 1899 is -1.0.
constexpr sys_days OleDayZero{year{1899} / December / 30};
// 1 January 100 and 31 December 9999: the dates automation itself converts.
constexpr double FirstOleDay = -657434.0;
constexpr double LastOleDay = 2958465.0;
constexpr double SecondsPerDay = 86400.0;

enum TValueIndex : std::size_t { viInteger, viBool, viString, viDate, viTime };
static_assert(std::is_same_v<std::variant_alternative_t<viInteger, TKassorValue>, std::int32_t>);
static_assert(std::is_same_v<std::variant_alternative_t<viBool, TKassorValue>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<viString, TKassorValue>, std::string>);
static_assert(std::is_same_v<std::variant_alternative_t<viDate, TKassorValue>, TKassorDate>);
static_assert(std::is_same_v<std::variant_alternative_t<viTime, TKassorValue>, TKassorTime>);

// Date, time and any index past viTime all give VT_DATE; KassorValueFromVariant rejects the
// unknown index after coercing.
VARTYPE OleTypeOf(std::size_t AValueIndex)
{
    switch (AValueIndex) {
    case viInteger:
        return VT_I4;
    case viBool:
        return VT_BOOL;
    case viString:
        return VT_BSTR;
    default:
        return VT_DATE;
    }
}

} // namespace

HRESULT KassorDateToOle(const TKassorDate& ADate, DATE& AOut)
{
    if (!ADate.ok())
        return E_INVALIDARG;
    // E.g. 1 January 1900 is two days after day zero, giving 2.0.
    AOut = static_cast<DATE>((sys_days(ADate) - OleDayZero).count());
    return S_OK;
}

HRESULT KassorDateFromOle(DATE ADate, TKassorDate& AOut)
{
    // The upper bound admits the whole last day, so 2958465.99 is still 31 December 9999; NaN
    // fails the isfinite test before any comparison.
    if (!std::isfinite(ADate) || ADate < FirstOleDay || ADate >= LastOleDay + 1)
        return DISP_E_OVERFLOW;
    // A negative DATE counts whole days back and its fraction forward, so the day is the integer part.
    AOut = TKassorDate{OleDayZero + days{static_cast<long>(std::trunc(ADate))}};
    return S_OK;
}

DATE KassorTimeToOle(const TKassorTime& ATime)
{
    // Seconds since midnight over 86400; e.g. 12:00:00 is 43200 seconds, giving 0.5.
    return static_cast<DATE>(ATime.to_duration().count()) / SecondsPerDay;
}

TKassorTime KassorTimeFromOle(DATE ATime)
{
    double whole = 0;
    // A negative DATE's fraction also runs forward, so its magnitude is used; e.g. -1.25 gives
    // 0.25, which is 21600 seconds, 06:00.
    const auto fraction = std::fabs(std::modf(ATime, &whole));
    // Rounding can reach a full day (0.999999 gives 86400), so the modulo wraps it to midnight
    // instead of 24:00:00.
    const auto second = std::llround(fraction * SecondsPerDay) % static_cast<long long>(SecondsPerDay);
    return TKassorTime{seconds{second}};
}

HRESULT KassorValueToVariant(const TKassorValue& AValue, VARIANT& AOut)
{
    VariantClear(&AOut);
    switch (AValue.index()) {
    case viInteger:
        AOut.vt = VT_I4;
        AOut.lVal = std::get<viInteger>(AValue);
        return S_OK;
    case viBool:
        AOut.vt = VT_BOOL;
        AOut.boolVal = std::get<viBool>(AValue) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case viString: {
        const auto wide = platform::Utf8ToWide(std::get<viString>(AValue));
        AOut.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        // vt is set only after the allocation succeeds, so a failure leaves AOut cleared with no
        // dangling string.
        if (!AOut.bstrVal)
            return E_OUTOFMEMORY;
        AOut.vt = VT_BSTR;
        return S_OK;
    }
    case viDate: {
        DATE date = 0;
        if (const auto result = KassorDateToOle(std::get<viDate>(AValue), date); FAILED(result))
            return result;
        AOut.vt = VT_DATE;
        AOut.date = date;
        return S_OK;
    }
    default:
        AOut.vt = VT_DATE;
        AOut.date = KassorTimeToOle(std::get<viTime>(AValue));
        return S_OK;
    }
}

HRESULT KassorValueFromVariant(const VARIANT& AIn, std::size_t AValueIndex, TKassorValue& AOut)
{
    TOleVariant coerced;
    // VariantChangeType reads its source only, though its signature does not say so.
    auto* source = const_cast<VARIANT*>(&AIn);
    // Coercing into a fresh TOleVariant frees any string the coercion allocates when coerced goes
    // out of scope; e.g. the text "12" becomes VT_I4 12 for viInteger.
    if (const auto result = VariantChangeType(&coerced.Get(), source, 0, OleTypeOf(AValueIndex)); FAILED(result))
        return result;
    const auto& value = coerced.Get();
    switch (AValueIndex) {
    case viInteger:
        AOut = static_cast<std::int32_t>(value.lVal);
        return S_OK;
    case viBool:
        AOut = value.boolVal != VARIANT_FALSE;
        return S_OK;
    case viString:
        // A null BSTR is automation's empty string, so it reads as "".
        AOut = platform::WideToUtf8(value.bstrVal ? std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal))
                                                  : std::wstring_view());
        return S_OK;
    case viDate: {
        TKassorDate date;
        if (const auto result = KassorDateFromOle(value.date, date); FAILED(result))
            return result;
        AOut = date;
        return S_OK;
    }
    case viTime:
        AOut = KassorTimeFromOle(value.date);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
