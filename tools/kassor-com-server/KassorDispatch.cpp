/*
 * Implements the driver's automation object. GetIDsOfNames turns a member name into its one-based
 * place in KassorMemberTable, and Invoke maps that id back and sends the call to the backend's
 * Invoke, SetProperty or GetProperty, by member kind and dispatch flags. Each object counts toward
 * ComServerUsers from construction to destruction, and DllCanUnloadNow checks that count. A
 * backend std::exception comes back as DISP_E_EXCEPTION with its text.
 */
#include "KassorDispatch.h"

#include <exception>
#include <string>
#include <utility>

#include "driver/KassorMemberTable.h"
#include "driver/KassorVariant_win32.h"
#include "platform/WideText_win32.h"

namespace {

constexpr const wchar_t* ErrorSource = L"Vantrel.KassorTest";

// A failure the driver raises: the caller reads its text from the exception record.
HRESULT Raise(EXCEPINFO* AException, const char* AText)
{
    // Callers may pass no EXCEPINFO; then only DISP_E_EXCEPTION comes back and the text is
    // dropped.
    if (AException) {
        *AException = EXCEPINFO{};
        AException->scode = E_FAIL;
        AException->bstrSource = SysAllocString(ErrorSource);
        const auto text = platform::Utf8ToWide(AText);
        AException->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    return DISP_E_EXCEPTION;
}

} // namespace

std::atomic<long>& ComServerUsers()
{
    // A function-local static, so the counter exists from its first use, whether that comes from
    // an object or a factory lock.
    static std::atomic<long> Users{0};
    return Users;
}

TKassorDispatch::TKassorDispatch(std::unique_ptr<IKassorBackend> ABackend) : FBackend(std::move(ABackend))
{
    ++ComServerUsers();
}

TKassorDispatch::~TKassorDispatch()
{
    --ComServerUsers();
}

HRESULT STDMETHODCALLTYPE TKassorDispatch::QueryInterface(REFIID AIid, void** AObject)
{
    if (!AObject)
        return E_POINTER;
    if (AIid != IID_IUnknown && AIid != IID_IDispatch) {
        *AObject = nullptr;
        return E_NOINTERFACE;
    }
    *AObject = static_cast<IDispatch*>(this);
    // Each successful query hands back an added reference, which the caller must Release.
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE TKassorDispatch::AddRef()
{
    return ++FReferences;
}

// Deletes itself when the last reference goes, and the destructor then lowers ComServerUsers.
ULONG STDMETHODCALLTYPE TKassorDispatch::Release()
{
    const auto left = --FReferences;
    if (left == 0)
        delete this;
    return left;
}

// The members are known by name only: there is no type library to hand out.
HRESULT STDMETHODCALLTYPE TKassorDispatch::GetTypeInfoCount(UINT* ACount)
{
    if (!ACount)
        return E_POINTER;
    *ACount = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TKassorDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** AInfo)
{
    if (AInfo)
        *AInfo = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE TKassorDispatch::GetIDsOfNames(REFIID AIid, LPOLESTR* ANames, UINT ACount, LCID, DISPID* AIds)
{
    if (AIid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!ANames || !AIds || ACount == 0)
        return E_INVALIDARG;
    // The driver's members take no named arguments: every name after the member's is unknown.
    for (UINT i = 0; i < ACount; ++i)
        AIds[i] = DISPID_UNKNOWN;
    // A null first name counts as unknown; other names go to FindKassorMember as UTF-8.
    const auto* member = ANames[0] ? FindKassorMember(platform::WideToUtf8(ANames[0])) : nullptr;
    if (!member)
        return DISP_E_UNKNOWNNAME;
    // Ids start at 1 and leave 0 unused: the table's third entry gets id 3, and Invoke subtracts 1
    // again.
    AIds[0] = static_cast<DISPID>(member - KassorMemberTable().data()) + 1;
    // With extra names the member's id is still filled in, but the call reports DISP_E_UNKNOWNNAME
    // because those names have no ids.
    return ACount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE TKassorDispatch::Invoke(DISPID AId, REFIID AIid, LCID, WORD AFlags, DISPPARAMS* AParams,
                                                  VARIANT* AResult, EXCEPINFO* AException, UINT* ABadArgument)
{
    if (AIid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const auto members = KassorMemberTable();
    // Rejects 0, negative ids and ids past the end of the table before indexing.
    if (AId < 1 || static_cast<std::size_t>(AId) > members.size())
        return DISP_E_MEMBERNOTFOUND;
    const auto& member = members[static_cast<std::size_t>(AId) - 1];
    const DISPPARAMS noArguments{};
    // A null DISPPARAMS is treated as a call with no arguments.
    const auto& params = AParams ? *AParams : noArguments;

    // The lock is held across the backend call, so calls on one object run one at a time.
    const std::lock_guard lock(FLock);
    try {
        if (member.Kind == TKassorMemberKind::mkMethod) {
            if (!(AFlags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            // Methods take no arguments; their result code comes back as VT_I4 when AResult is
            // given.
            if (params.cArgs != 0)
                return DISP_E_BADPARAMCOUNT;
            const auto code = FBackend->Invoke(member.Name);
            if (AResult) {
                // Releases whatever the caller's VARIANT held before it is overwritten.
                VariantClear(AResult);
                AResult->vt = VT_I4;
                AResult->lVal = code;
            }
            return S_OK;
        }
        if (AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (params.cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            // A put needs exactly one named argument, DISPID_PROPERTYPUT.
            if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTOPTIONAL;
            TKassorValue value;
            // The value is converted using member.ValueIndex; if that fails, argument 0 is
            // reported as the bad one.
            if (FAILED(KassorValueFromVariant(params.rgvarg[0], member.ValueIndex, value))) {
                if (ABadArgument)
                    *ABadArgument = 0;
                return DISP_E_TYPEMISMATCH;
            }
            // A read-only property is the backend's to refuse, with its own text.
            FBackend->SetProperty(member.Name, value);
            return S_OK;
        }
        // Reading a property the way scripts call it (DISPATCH_METHOD) is accepted as well.
        if (AFlags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
            if (params.cArgs != 0)
                return DISP_E_BADPARAMCOUNT;
            const auto value = FBackend->GetProperty(member.Name);
            // With no AResult the value is still read, then dropped.
            return AResult ? KassorValueToVariant(value, *AResult) : S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    } catch (const std::exception& e) {
        return Raise(AException, e.what());
    }
}
