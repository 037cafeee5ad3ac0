#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>

#include "driver/KassorBackend.h"

// The driver's values in automation VARIANTs, the same on both ends of a call: numbers as VT_I4,
// flags as VT_BOOL, text as VT_BSTR (UTF-16 there, UTF-8 here), dates and times as VT_DATE (days
// since 30 December 1899; a time is the fraction of day zero). Any thread.

// A VARIANT cleared when it goes.
class TOleVariant {
public:
    TOleVariant() { VariantInit(&FValue); }
    ~TOleVariant() { VariantClear(&FValue); }
    TOleVariant(const TOleVariant&) = delete;
    TOleVariant& operator=(const TOleVariant&) = delete;

    VARIANT& Get() { return FValue; }
    const VARIANT& Get() const { return FValue; }

private:
    VARIANT FValue;
};

// E_INVALIDARG for a date that is not in the calendar.
HRESULT KassorDateToOle(const TKassorDate& ADate, DATE& AOut);
// DISP_E_OVERFLOW outside years 100..9999, as automation's own dates.
HRESULT KassorDateFromOle(DATE ADate, TKassorDate& AOut);
DATE KassorTimeToOle(const TKassorTime& ATime);
// The time of day of ATime to the nearest second; its date part is ignored.
TKassorTime KassorTimeFromOle(DATE ATime);

// AOut is cleared first.
HRESULT KassorValueToVariant(const TKassorValue& AValue, VARIANT& AOut);
// AIn as alternative AValueIndex of TKassorValue, coerced as automation coerces (VariantChangeType,
// by-reference values followed); the coercion's failure otherwise.
HRESULT KassorValueFromVariant(const VARIANT& AIn, std::size_t AValueIndex, TKassorValue& AOut);
