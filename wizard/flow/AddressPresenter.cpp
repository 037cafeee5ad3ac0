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
    auto& c = Host().Controller();
    switch (FKind) {
    case TAddressPageKind::akNCM:
        return c.NCMParams;
    case TAddressPageKind::akRNDIS:
        return c.RNDISParams;
    case TAddressPageKind::akEthernet:
        return c.EthernetParams;
    case TAddressPageKind::akWifi:
        break;
    }
    return c.WifiParams;
}

void TAddressPresenter::LockProxyOn()
{
    FView.Proxy = true;
    FView.ProxyEnabled = false;
}

void TAddressPresenter::UpdateView()
{
    const auto& p = Params();
    if (HasModeChoice())
        FView.Static = p.isStatic;
    FView.Address = p.IP;
    FView.Mask = p.Mask;
    if (FKind == TAddressPageKind::akRNDIS)
        FView.Gateway = StrToIPAddress(DefaultAdapterAddress()).value_or(TIPAddress{});
    else
        FView.Gateway = p.Gateway;
    // USB networking always goes through the proxy, whatever an older record says.
    FView.Proxy = IsUsbNetwork() || p.SocksEnabled;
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
        auto read = std::make_shared<TController>(Host().Controller());
        TKassor& driver = Host().Driver();
        Host().RunTask(
            [read, &driver] {
                TDriverDisconnect disconnect(driver);
                ReadInterfaceParams(driver, *read);
            },
            [this, read](std::exception_ptr AFailure) {
                if (AFailure)
                    std::rethrow_exception(AFailure);
                Params() = read->WorkTypeParams();
                UpdateView();
            });
        return;
    }
    }
    UpdateView();
}

void TAddressPresenter::SetDefaults()
{
    auto& p = Params();
    DefaultInterfaceParams(p);
    if (HasModeChoice())
        p.SocksEnabled = false;
    else
        LockProxyOn();
    UpdateView();
}

void TAddressPresenter::Next()
{
    auto& p = Params();
    p.isStatic = HasModeChoice() ? FView.Static : true;
    p.SocksEnabled = FView.Proxy;
    p.IP = FView.Address;
    p.Mask = FView.Mask;
    p.Gateway = FView.Gateway;
}
