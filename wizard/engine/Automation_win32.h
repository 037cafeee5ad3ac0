#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Late-bound COM automation: objects created by programmatic identifier and reached through
// IDispatch by member name, with RAII for every VARIANT, string and interface. Failures raise
// EOrvaneError with the member's name and the object's own error text. Objects belong to the
// thread (apartment) that made them; the caller has initialised COM there.
namespace automation {

// A VARIANT that clears itself.
class TVariant {
public:
    TVariant();
    explicit TVariant(std::string_view AText); // a BSTR
    explicit TVariant(std::int32_t AValue);
    // A SAFEARRAY of VARIANT, bounds 0..n-1, holding the texts in order.
    static TVariant StringArray(const std::vector<std::string>& ATexts);
    ~TVariant();
    TVariant(TVariant&& AOther) noexcept;
    TVariant& operator=(TVariant&& AOther) noexcept;
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;

    VARIANT* Get() { return &FValue; }
    const VARIANT* Get() const { return &FValue; }
    bool IsNull() const;

    // Conversions as automation makes them; raise when the value has none. Nothing for null.
    std::optional<std::string> Text() const;
    std::optional<bool> Boolean() const;
    std::optional<std::int64_t> Integer() const;

private:
    TVariant ConvertedTo(VARTYPE AType) const;
    VARIANT FValue;
};

class TDispatch {
public:
    TDispatch() = default;
    // Takes over the reference of AObject.
    explicit TDispatch(IDispatch* AObject) : FObject(AObject) {}
    // The object a VT_DISPATCH result holds; raises when it holds none.
    static TDispatch FromVariant(const TVariant& AValue, std::string_view AWhat);
    // A new object of the class registered as AProgId.
    static TDispatch Create(std::string_view AProgId);
    ~TDispatch();
    TDispatch(TDispatch&& AOther) noexcept;
    TDispatch& operator=(TDispatch&& AOther) noexcept;
    TDispatch(const TDispatch&) = delete;
    TDispatch& operator=(const TDispatch&) = delete;

    // Calls the method or reads the property AMember (DISPATCH_METHOD | DISPATCH_PROPERTYGET,
    // which every automation server takes for both) with AArguments in their written order.
    TVariant Call(std::string_view AMember, const std::vector<TVariant>& AArguments = {}) const;
    // Hands each object of the collection's enumerator (_NewEnum) to AVisit.
    void ForEach(const std::function<void(TDispatch&)>& AVisit) const;

private:
    TVariant Invoke(DISPID AId, std::string_view AMember, const std::vector<TVariant>& AArguments) const;
    IDispatch* FObject = nullptr;
};

} // namespace automation
