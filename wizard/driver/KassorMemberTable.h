#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "driver/KassorBackend.h"

// The driver's members (setup/KassorMembers.h) as a table looked up at run time, for both ends of
// an automation call: which names exist, whether a property may be put, and which type its value
// has. Constant data: any thread.

enum class TKassorMemberKind {
    mkMethod,
    mkProperty,         // put and read
    mkReadOnlyProperty, // only the driver sets it
};

struct TKassorMember {
    std::string_view Name;
    TKassorMemberKind Kind;
    // The alternative of TKassorValue that a property holds; a method's result is std::int32_t.
    std::size_t ValueIndex;
};

std::span<const TKassorMember> KassorMemberTable();

// AName's entry, its letter case ignored as automation ignores it; null when there is none.
const TKassorMember* FindKassorMember(std::string_view AName);
