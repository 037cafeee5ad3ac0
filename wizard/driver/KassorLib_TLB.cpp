/*
 * Implements the TKassor binding by forwarding every method and property, by name as a string, to
 * the backend it owns. Methods go through Invoke, setters wrap their value in TKassorValue for
 * SetProperty, and getters go through Get, which checks the variant's alternative against the
 * expected type and passes text through platform::ValidUtf8.
 */
#include "driver/KassorLib_TLB.h"

#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "platform/Utf8Text.h"

TKassor::TKassor() : TKassor(CreateKassorBackend())
{
}

TKassor::TKassor(std::unique_ptr<IKassorBackend> ABackend) : FBackend(std::move(ABackend))
{
    // Every member dereferences FBackend without a check, so a null backend is refused here
    // instead of crashing at the first call.
    if (!FBackend)
        throw EOrvaneError("Драйвер ККТ не создан");
}

TKassor::~TKassor()
{
    try {
        FBackend->Invoke("Disconnect");
    } catch (...) {
        // A destructor must not throw; the link is released with the backend anyway.
    }
}

template <typename T>
T TKassor::Get(std::string_view AName) const
{
    const auto value = FBackend->GetProperty(AName);
    // A value holding a different alternative than T, for example a string where std::int32_t is
    // expected, falls through to the exception below.
    if (const auto* typed = std::get_if<T>(&value)) {
        // The driver's texts are the register's bytes (descriptions, serial numbers, table
        // strings, error texts): nothing says they are UTF-8.
        if constexpr (std::is_same_v<T, std::string>)
            return platform::ValidUtf8(*typed);
        else
            return *typed;
    }
    throw EOrvaneError(fmt::format("Свойство драйвера {} имеет неожиданный тип", AName));
}

#define KASSOR_DEFINE_METHOD(NAME)      \
    std::int32_t TKassor::NAME()        \
    {                                   \
        return FBackend->Invoke(#NAME); \
    }
#define KASSOR_DEFINE_READONLY(NAME, TYPE) \
    TYPE TKassor::NAME() const             \
    {                                      \
        return Get<TYPE>(#NAME);           \
    }
#define KASSOR_DEFINE_PROPERTY(NAME, TYPE)                  \
    KASSOR_DEFINE_READONLY(NAME, TYPE)                      \
    void TKassor::Set##NAME(TKassorIn<TYPE> AValue)         \
    {                                                       \
        FBackend->SetProperty(#NAME, TKassorValue(AValue)); \
    }

KASSOR_METHODS(KASSOR_DEFINE_METHOD)
KASSOR_PROPERTIES(KASSOR_DEFINE_PROPERTY, KASSOR_DEFINE_READONLY)
