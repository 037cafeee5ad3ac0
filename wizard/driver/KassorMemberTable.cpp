/*
 * Builds a constant table of the driver's members from the KASSOR_METHODS and KASSOR_PROPERTIES
 * lists at compile time, and finds names in it by a linear scan that ignores ASCII letter case.
 * Each entry records whether it is a method, a writable property or a read-only one, and the index
 * of its value type within TKassorValue.
 */
#include "driver/KassorMemberTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "driver/KassorMembers.h"

namespace {

template <typename T, std::size_t I = 0>
constexpr std::size_t ValueIndexOf()
{
    // Recurses through TKassorValue's alternatives; a listed type that is not among them runs past
    // the last alternative and stops the build.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, TKassorValue>, T>)
        return I;
    else
        return ValueIndexOf<T, I + 1>();
}

constexpr std::array Members{
#define KASSOR_METHOD_MEMBER(NAME) TKassorMember{#NAME, TKassorMemberKind::mkMethod, ValueIndexOf<std::int32_t>()},
#define KASSOR_PROPERTY_MEMBER(NAME, TYPE) TKassorMember{#NAME, TKassorMemberKind::mkProperty, ValueIndexOf<TYPE>()},
#define KASSOR_READONLY_MEMBER(NAME, TYPE) \
    TKassorMember{#NAME, TKassorMemberKind::mkReadOnlyProperty, ValueIndexOf<TYPE>()},
    KASSOR_METHODS(KASSOR_METHOD_MEMBER) KASSOR_PROPERTIES(KASSOR_PROPERTY_MEMBER, KASSOR_READONLY_MEMBER)
#undef KASSOR_READONLY_MEMBER
#undef KASSOR_PROPERTY_MEMBER
#undef KASSOR_METHOD_MEMBER
};

constexpr char AsciiLower(char AChar)
{
    // Only A to Z are folded, so bytes outside ASCII must match exactly.
    return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar - 'A' + 'a') : AChar;
}

bool SameName(std::string_view ALeft, std::string_view ARight)
{
    return std::ranges::equal(ALeft, ARight, [](char A, char B) { return AsciiLower(A) == AsciiLower(B); });
}

} // namespace

std::span<const TKassorMember> KassorMemberTable()
{
    return Members;
}

const TKassorMember* FindKassorMember(std::string_view AName)
{
    const auto found =
        std::ranges::find_if(Members, [&](const TKassorMember& AMember) { return SameName(AMember.Name, AName); });
    // If two names differed only in case, the first in list order would be found.
    return found == Members.end() ? nullptr : &*found;
}
