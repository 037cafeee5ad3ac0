#pragma once

#include "core/OrvaneError.h"

// A value or nothing. Not thread-safe: its owner guards it.

template <typename T>
class TOptional {
public:
    // Read directly by callers; true when FValue is meaningful.
    bool HasValue = false;

    void SetValue(const T& AValue)
    {
        FValue = AValue;
        HasValue = true;
    }

    // The held value; raises EOrvaneError "Optional value is Empty" when there is none.
    const T& Value() const
    {
        if (!HasValue)
            throw EOrvaneError("Optional value is Empty");
        return FValue;
    }

    // The old value stays behind but no longer counts.
    void SetEmpty() { HasValue = false; }

    T DefValue(const T& ADefValue) const { return HasValue ? FValue : ADefValue; }

private:
    T FValue{};
};
