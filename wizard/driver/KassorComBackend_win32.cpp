/*
 * Drives the maker's automation object through late-bound IDispatch calls. The constructor turns
 * the ProgID into a class id and creates the object, failing with a readable message when either
 * step fails. Each member name is resolved to a dispatch id once and cached; every property read,
 * property write and method call then passes through Call, which turns a failed invocation into
 * EOrvaneError carrying the driver's own text when it gave one.
 */
#include "driver/KassorComBackend_win32.h"

#include <objbase.h>

#include <utility>

#include <fmt/format.h>

#include "core/OrvaneError.h"
#include "driver/KassorMemberTable.h"
#include "driver/KassorVariant_win32.h"
#include "platform/WideText_win32.h"

namespace {

// What an automation call leaves in its exception record; the strings are freed here.
class TExceptionRecord {
public:
    TExceptionRecord() = default;
    // Each string in the record is released once here; SysFreeString ignores null, so members the
    // call never filled need no check. Copying is deleted so no second owner frees them again.
    ~TExceptionRecord()
    {
        SysFreeString(FInfo.bstrSource);
        SysFreeString(FInfo.bstrDescription);
        SysFreeString(FInfo.bstrHelpFile);
    }
    TExceptionRecord(const TExceptionRecord&) = delete;
    TExceptionRecord& operator=(const TExceptionRecord&) = delete;

    EXCEPINFO* Get() { return &FInfo; }

    // The driver's text of its error; empty when it gave none.
    std::string Description()
    {
        // A server may put off filling the record until someone reads it.
        if (FInfo.pfnDeferredFillIn)
            FInfo.pfnDeferredFillIn(&FInfo);
        if (!FInfo.bstrDescription)
            return {};
        return platform::WideToUtf8(std::wstring_view(FInfo.bstrDescription, SysStringLen(FInfo.bstrDescription)));
    }

    // The record carries either an HRESULT in scode or the server's own code in wCode; scode is
    // preferred when set.
    HRESULT Code() const { return FInfo.scode != 0 ? FInfo.scode : static_cast<HRESULT>(FInfo.wCode); }

private:
    EXCEPINFO FInfo{};
};

std::string ErrorText(HRESULT AResult)
{
    return platform::SystemErrorText(static_cast<unsigned long>(AResult));
}

} // namespace

TKassorComBackend::TKassorComBackend(std::string AProgId) : FProgId(std::move(AProgId))
{
    CLSID classId{};
    // Either an in-process or a separate-process server is accepted; IDispatch is requested
    // because every later call is made by name.
    if (FAILED(CLSIDFromProgID(platform::Utf8ToWide(FProgId).c_str(), &classId)))
        throw EOrvaneError(fmt::format("Драйвер ККТ не установлен: не зарегистрирован объект {}", FProgId));
    const auto created = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                          reinterpret_cast<void**>(FDispatch.GetAddressOf()));
    if (FAILED(created))
        throw EOrvaneError(fmt::format("Драйвер ККТ {} не создан: {}", FProgId, ErrorText(created)));
}

DISPID TKassorComBackend::IdOf(std::string_view AName, const char* AWhat)
{
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    if (const auto known = FIds.find(AName); known != FIds.end())
        return known->second;
    auto wide = platform::Utf8ToWide(AName);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    const auto result = FDispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    // An unknown name gets its own message; other failures carry the system's text. Neither is
    // cached, so a later call asks again.
    if (result == DISP_E_UNKNOWNNAME)
        throw EOrvaneError(fmt::format("У драйвера ККТ нет {} {}", AWhat, AName));
    if (FAILED(result))
        throw EOrvaneError(fmt::format("Драйвер ККТ не нашёл {} {}: {}", AWhat, AName, ErrorText(result)));
    FIds.emplace(AName, id);
    return id;
}

void TKassorComBackend::Call(std::string_view AName, DISPID AId, WORD AFlags, DISPPARAMS& AParams, VARIANT* AResult)
{
    TExceptionRecord exception;
    UINT badArgument = 0;
    const auto result =
        FDispatch->Invoke(AId, IID_NULL, LOCALE_USER_DEFAULT, AFlags, &AParams, AResult, exception.Get(), &badArgument);
    if (result == DISP_E_EXCEPTION) {
        auto text = exception.Description();
        throw EOrvaneError(text.empty()
                               ? fmt::format("Ошибка драйвера ККТ в {}: {}", AName, ErrorText(exception.Code()))
                               : std::move(text));
    }
    if (FAILED(result))
        throw EOrvaneError(fmt::format("Ошибка вызова {} драйвера ККТ: {}", AName, ErrorText(result)));
}

TKassorValue TKassorComBackend::GetProperty(std::string_view AName)
{
    DISPPARAMS noArguments{};
    TOleVariant value;
    Call(AName, IdOf(AName, "свойства"), DISPATCH_PROPERTYGET, noArguments, &value.Get());
    // The value takes the type the member list gives; a name outside the list keeps its own.
    const auto* member = FindKassorMember(AName);
    std::size_t index = 0;
    // Example: a member absent from the list that comes back as VT_BSTR is read as std::string;
    // any other variant type keeps index 0, the int32_t alternative.
    if (member)
        index = member->ValueIndex;
    else if (value.Get().vt == VT_BOOL)
        index = TKassorValue(false).index();
    else if (value.Get().vt == VT_BSTR)
        index = TKassorValue(std::string()).index();
    TKassorValue result;
    if (FAILED(KassorValueFromVariant(value.Get(), index, result)))
        throw EOrvaneError(fmt::format("Свойство драйвера {} имеет неожиданный тип", AName));
    return result;
}

void TKassorComBackend::SetProperty(std::string_view AName, const TKassorValue& AValue)
{
    // The id is resolved before the value is converted, so an unknown name is reported ahead of a
    // bad value.
    const auto id = IdOf(AName, "свойства");
    TOleVariant value;
    if (FAILED(KassorValueToVariant(AValue, value.Get())))
        throw EOrvaneError(fmt::format("Неверное значение свойства {} драйвера ККТ", AName));
    // Automation requires a property put to pass its value as the named argument
    // DISPID_PROPERTYPUT; servers reject a put without it.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = &value.Get();
    params.cArgs = 1;
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
    Call(AName, id, DISPATCH_PROPERTYPUT, params, nullptr);
}

std::int32_t TKassorComBackend::Invoke(std::string_view AMethod)
{
    DISPPARAMS noArguments{};
    TOleVariant value;
    Call(AMethod, IdOf(AMethod, "метода"), DISPATCH_METHOD, noArguments, &value.Get());
    TKassorValue result;
    // A method result that cannot be made an int32_t raises instead of returning, since callers
    // read the return as a result code.
    if (FAILED(KassorValueFromVariant(value.Get(), TKassorValue(std::int32_t{}).index(), result)))
        throw EOrvaneError(fmt::format("Метод {} драйвера ККТ вернул не код результата", AMethod));
    return std::get<std::int32_t>(result);
}
