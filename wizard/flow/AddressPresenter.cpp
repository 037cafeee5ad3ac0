#include "flow/AddressPresenter.h"

#include <memory>

#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"

TAddressPresenter::TAddressPresenter(IStepHost& AHost, TAddressPageKind AKind) : TStepPresenter(AHost), FKind(AKind)
{
    FView.ModeChoice = HasModeChoice();
    FView.AddressNotes = IsUsbNetwork();
    // Until the first visit: Ethernet starts static, Wi-Fi with DHCP.
    FView.Static = FKind != TAddressPageKind::akWifi;
}

TInterfaceParams& TAddressPresenter::Params() const
{
    auto& C = Host().Controller();
    switch (FKind) {
    case TAddressPageKind::akNCM:
        return C.NCMParams;
    case TAddressPageKind::akRNDIS:
        return C.RNDISParams;
    case TAddressPageKind::akEthernet:
        return C.EthernetParams;
    case TAddressPageKind::akWifi:
        break;
    }
    return C.WifiParams;
}

void TAddressPresenter::LockProxyOn()
{
    FView.Proxy = true;
    FView.ProxyEnabled = false;
}

void TAddressPresenter::UpdateView()
{
    const auto& P = Params();
    if (HasModeChoice())
        FView.Static = P.isStatic;
    FView.Address = P.IP;
    FView.Mask = P.Mask;
    if (FKind == TAddressPageKind::akRNDIS)
        FView.Gateway = StrToIPAddress(DefaultAdapterAddress()).value_or(TIPAddress{});
    else
        FView.Gateway = P.Gateway;
    // USB networking always goes through the proxy, whatever an older record says.
    FView.Proxy = IsUsbNetwork() || P.SocksEnabled;
    if (HasModeChoice())
        ApplyAddressMode();
    Changed();
}

void TAddressPresenter::ApplyAddressMode()
{
    FView.AddressFieldsEnabled = FView.Static;
    if (!FView.Static)
        FView.Proxy = false;
    FView.ProxyEnabled = FView.Static;
}

void TAddressPresenter::SetStatic(bool AStatic)
{
    if (!HasModeChoice())
        return;
    FView.Static = AStatic;
    ApplyAddressMode();
    Changed();
}

void TAddressPresenter::SetProxy(bool AOn)
{
    if (!FView.ProxyEnabled)
        return;
    FView.Proxy = AOn;
    Changed();
}

void TAddressPresenter::FormShow()
{
    switch (FKind) {
    case TAddressPageKind::akNCM:
    case TAddressPageKind::akRNDIS:
        LockProxyOn();
        break;
    case TAddressPageKind::akEthernet:
        break;
    case TAddressPageKind::akWifi: {
        // The page starts from what the register holds: read into a copy, taken once read.
        auto Read = std::make_shared<TController>(Host().Controller());
        TKassor& Driver = Host().Driver();
        Host().RunTask(
            [Read, &Driver] {
                TDriverDisconnect Disconnect(Driver);
                ReadInterfaceParams(Driver, *Read);
            },
            [this, Read](std::exception_ptr AFailure) {
                if (AFailure)
                    std::rethrow_exception(AFailure);
                Params() = Read->WorkTypeParams();
                UpdateView();
            });
        return;
    }
    }
    UpdateView();
}

void TAddressPresenter::SetDefaults()
{
    auto& P = Params();
    DefaultInterfaceParams(P);
    if (HasModeChoice())
        P.SocksEnabled = false;
    else
        LockProxyOn();
    UpdateView();
}

void TAddressPresenter::Next()
{
    auto& P = Params();
    P.isStatic = HasModeChoice() ? FView.Static : true;
    P.SocksEnabled = FView.Proxy;
    P.IP = FView.Address;
    P.Mask = FView.Mask;
    P.Gateway = FView.Gateway;
}
