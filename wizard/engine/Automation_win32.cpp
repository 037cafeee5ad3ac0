/*
 * Wraps late-bound COM calls. TVariant owns a VARIANT and clears it on destruction and
 * move-assignment; TDispatch owns one IDispatch reference. Call resolves a member's DISPID by
 * name, and Invoke passes the arguments in reverse and turns any failure into EOrvaneError.
 * ForEach gets _NewEnum and walks its IEnumVARIANT one item at a time, handing each out as a
 * TDispatch.
 */
#include "engine/Automation_win32.h"

#include <oleauto.h>

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "platform/WideText_win32.h"

namespace automation {

namespace {

struct TFreeString {
    void operator()(BSTR AText) const { SysFreeString(AText); }
};
using TString = std::unique_ptr<OLECHAR, TFreeString>;

struct TRelease {
    void operator()(IUnknown* AObject) const { AObject->Release(); }
};

// The BSTR is allocated with an explicit length, so embedded null characters survive; a failed
// allocation raises.
TString MakeString(std::string_view AText)
{
    const std::wstring Wide = platform::Utf8ToWide(AText);
    TString Result(SysAllocStringLen(Wide.data(), static_cast<UINT>(Wide.size())));
    if (!Result)
        throw EOrvaneError("out of memory for an automation string");
    return Result;
}

std::string HresultText(HRESULT AResult)
{
    // The code as eight zero-padded uppercase hex digits, followed by the system's message for it.
    return fmt::format("0x{:08X}: {}", static_cast<std::uint32_t>(AResult),
                       platform::SystemErrorText(static_cast<unsigned long>(AResult)));
}

[[noreturn]] void Fail(std::string_view AWhat, HRESULT AResult)
{
    throw EOrvaneError(fmt::format("{}: {}", AWhat, HresultText(AResult)));
}

// The object's own words for an exception it raised, else the code's.
std::string ExceptionText(EXCEPINFO& AInfo, HRESULT AResult)
{
    // Some servers fill the structure only on request, so the deferred fill-in runs before the
    // strings are read.
    if (AInfo.pfnDeferredFillIn)
        AInfo.pfnDeferredFillIn(&AInfo);
    // The caller owns all three strings once Invoke has filled them; wrapping each frees them on
    // every return path, including the unused help file.
    const TString Source(AInfo.bstrSource);
    const TString Description(AInfo.bstrDescription);
    const TString HelpFile(AInfo.bstrHelpFile);
    if (Description && SysStringLen(Description.get()) > 0)
        return platform::WideToUtf8(std::wstring_view(Description.get(), SysStringLen(Description.get())));
    // Without a description, the exception's own scode is preferred and the call's result is the
    // fallback.
    return HresultText(AInfo.scode != 0 ? AInfo.scode : AResult);
}

} // namespace

TVariant::TVariant()
{
    VariantInit(&FValue);
}

TVariant::TVariant(std::string_view AText) : TVariant()
{
    FValue.vt = VT_BSTR;
    // The wrapper lets go because the VARIANT now owns the BSTR and VariantClear frees it.
    FValue.bstrVal = MakeString(AText).release();
}

TVariant::TVariant(std::int32_t AValue) : TVariant()
{
    FValue.vt = VT_I4;
    FValue.lVal = AValue;
}

TVariant TVariant::StringArray(const std::vector<std::string>& ATexts)
{
    TVariant Result;
    SAFEARRAY* Array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ATexts.size()));
    if (!Array)
        throw EOrvaneError("out of memory for an automation array");
    // Owned by the variant from here on, so that a failure below frees it.
    Result.FValue.vt = VT_ARRAY | VT_VARIANT;
    Result.FValue.parray = Array;
    for (LONG Index = 0; Index < static_cast<LONG>(ATexts.size()); ++Index) {
        TVariant Element(ATexts[static_cast<std::size_t>(Index)]);
        // SafeArrayPutElement stores a copy of the VARIANT, so clearing Element at the end of the
        // pass leaves the array's element intact.
        if (const HRESULT R = SafeArrayPutElement(Array, &Index, Element.Get()); FAILED(R))
            Fail("SafeArrayPutElement", R);
    }
    return Result;
}

TVariant::~TVariant()
{
    VariantClear(&FValue);
}

// The raw struct is copied and the source reset to VT_EMPTY, so ownership moves and the source's
// destructor frees nothing.
TVariant::TVariant(TVariant&& AOther) noexcept : FValue(AOther.FValue)
{
    VariantInit(&AOther.FValue);
}

TVariant& TVariant::operator=(TVariant&& AOther) noexcept
{
    if (this != &AOther) {
        VariantClear(&FValue);
        FValue = AOther.FValue;
        VariantInit(&AOther.FValue);
    }
    return *this;
}

bool TVariant::IsNull() const
{
    // Empty and null both count as no value, so Text, Boolean and Integer return nothing for
    // either.
    return FValue.vt == VT_NULL || FValue.vt == VT_EMPTY;
}

TVariant TVariant::ConvertedTo(VARTYPE AType) const
{
    TVariant Result;
    // The source is only read when the result goes elsewhere; the API just lacks the const.
    if (const HRESULT R = VariantChangeType(&Result.FValue, const_cast<VARIANT*>(&FValue), 0, AType); FAILED(R))
        Fail(fmt::format("a value of type {} read as type {}", FValue.vt, AType), R);
    return Result;
}

std::optional<std::string> TVariant::Text() const
{
    if (IsNull())
        return std::nullopt;
    const TVariant Value = ConvertedTo(VT_BSTR);
    return platform::WideToUtf8(std::wstring_view(Value.FValue.bstrVal, SysStringLen(Value.FValue.bstrVal)));
}

std::optional<bool> TVariant::Boolean() const
{
    if (IsNull())
        return std::nullopt;
    return ConvertedTo(VT_BOOL).FValue.boolVal != VARIANT_FALSE;
}

std::optional<std::int64_t> TVariant::Integer() const
{
    if (IsNull())
        return std::nullopt;
    return ConvertedTo(VT_I8).FValue.llVal;
}

TDispatch TDispatch::FromVariant(const TVariant& AValue, std::string_view AWhat)
{
    const VARIANT& Value = *AValue.Get();
    if (Value.vt != VT_DISPATCH || !Value.pdispVal)
        throw EOrvaneError(fmt::format("{}: no object (variant type {})", AWhat, Value.vt));
    // The new TDispatch releases its reference when it goes, so one is added here; the variant
    // keeps its own.
    Value.pdispVal->AddRef();
    return TDispatch(Value.pdispVal);
}

TDispatch TDispatch::Create(std::string_view AProgId)
{
    CLSID Class{};
    if (const HRESULT R = CLSIDFromProgID(platform::Utf8ToWide(AProgId).c_str(), &Class); FAILED(R))
        Fail(AProgId, R);
    IDispatch* Object = nullptr;
    if (const HRESULT R = CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                           reinterpret_cast<void**>(&Object));
        FAILED(R))
        Fail(AProgId, R);
    return TDispatch(Object);
}

TDispatch::~TDispatch()
{
    if (FObject)
        FObject->Release();
}

TDispatch::TDispatch(TDispatch&& AOther) noexcept : FObject(std::exchange(AOther.FObject, nullptr))
{
}

TDispatch& TDispatch::operator=(TDispatch&& AOther) noexcept
{
    if (this != &AOther) {
        if (FObject)
            FObject->Release();
        FObject = std::exchange(AOther.FObject, nullptr);
    }
    return *this;
}

TVariant TDispatch::Call(std::string_view AMember, const std::vector<TVariant>& AArguments) const
{
    if (!FObject)
        throw EOrvaneError(fmt::format("{}: no object", AMember));
    const std::wstring Name = platform::Utf8ToWide(AMember);
    LPOLESTR Names[] = {const_cast<LPOLESTR>(Name.c_str())};
    DISPID Id = DISPID_UNKNOWN;
    if (const HRESULT R = FObject->GetIDsOfNames(IID_NULL, Names, 1, LOCALE_USER_DEFAULT, &Id); FAILED(R))
        Fail(AMember, R);
    return Invoke(Id, AMember, AArguments);
}

TVariant TDispatch::Invoke(DISPID AId, std::string_view AMember, const std::vector<TVariant>& AArguments) const
{
    // IDispatch takes the arguments last first; the callee only reads them.
    std::vector<VARIANTARG> Reversed;
    // E.g. Call("X", {a, b}) passes {b, a}. These are shallow VARIANT copies, so Reversed owns
    // nothing and is never cleared.
    for (auto Argument = AArguments.rbegin(); Argument != AArguments.rend(); ++Argument)
        Reversed.push_back(*Argument->Get());
    DISPPARAMS Parameters{Reversed.data(), nullptr, static_cast<UINT>(Reversed.size()), 0};
    TVariant Result;
    EXCEPINFO Exception{};
    UINT ArgumentError = 0;
    const HRESULT R = FObject->Invoke(AId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                      &Parameters, Result.Get(), &Exception, &ArgumentError);
    // EXCEPINFO is filled only for DISP_E_EXCEPTION, so only this case reads it.
    if (R == DISP_E_EXCEPTION)
        throw EOrvaneError(fmt::format("{}: {}", AMember, ExceptionText(Exception, R)));
    if (FAILED(R))
        Fail(AMember, R);
    return Result;
}

void TDispatch::ForEach(const std::function<void(TDispatch&)>& AVisit) const
{
    if (!FObject)
        throw EOrvaneError("_NewEnum: no object");
    const TVariant Enumerator = Invoke(DISPID_NEWENUM, "_NewEnum", {});
    const VARIANT& Value = *Enumerator.Get();
    // The enumerator may come as VT_UNKNOWN or VT_DISPATCH; QueryInterface adds the reference that
    // Items releases, while Enumerator keeps its own.
    IUnknown* Unknown = Value.vt == VT_UNKNOWN ? Value.punkVal : Value.vt == VT_DISPATCH ? Value.pdispVal : nullptr;
    if (!Unknown)
        throw EOrvaneError(fmt::format("_NewEnum: no enumerator (variant type {})", Value.vt));
    IEnumVARIANT* RawItems = nullptr;
    if (const HRESULT R = Unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&RawItems)); FAILED(R))
        Fail("_NewEnum", R);
    const std::unique_ptr<IEnumVARIANT, TRelease> Items(RawItems);
    for (;;) {
        TVariant Item;
        ULONG Fetched = 0;
        // Item is a fresh VARIANT on each pass, and its destructor clears the previous item before
        // the next fetch.
        const HRESULT R = Items->Next(1, Item.Get(), &Fetched);
        if (FAILED(R))
            Fail("IEnumVARIANT::Next", R);
        // S_FALSE or nothing fetched marks the end of the collection.
        if (R != S_OK || Fetched == 0)
            break;
        // An item that is not an object raises here and ends the walk.
        auto Object = FromVariant(Item, "IEnumVARIANT::Next");
        AVisit(Object);
    }
}

} // namespace automation
