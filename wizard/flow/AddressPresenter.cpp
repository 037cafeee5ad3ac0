/*
 * Backs the four address pages with one presenter whose kind selects the controller record,
 * through Params, and the rules, through AddressChoices. FormShow fills FView from that record,
 * for Wi-Fi only once a background read from the register completes. The Set methods change FView
 * alone, and Next copies FView back into the record.
 */
#include "flow/AddressPresenter.h"

#include <memory>

#include "engine/NetworkAdapterHelper.h"
#include "engine/untDriver.h"

TAddressChoices AddressChoices(TAddressPageKind AKind)
{
    switch (AKind) {
    case TAddressPageKind::akNCM:
    case TAddressPageKind::akRNDIS:
        return {false, false};
    case TAddressPageKind::akEthernet:
    case TAddressPageKind::akWifi:
        break;
    }
    return {true, true};
}

std::optional<TAddressPageKind> AddressPageKind(TStep AStep)
{
    switch (AStep) {
    case TStep::stSetupNCMParams:
        return TAddressPageKind::akNCM;
    case TStep::stSetupRNDISParams:
        return TAddressPageKind::akRNDIS;
    case TStep::stSetupEthernetParams:
        return TAddressPageKind::akEthernet;
    case TStep::stSetupWifiParams:
        return TAddressPageKind::akWifi;
    case TStep::stConnectDevice:
    case TStep::stSearchDevice:
    case TStep::stSelectWorkType:
    case TStep::stWorkProgress:
    case TStep::stCheckProxy:
    case TStep::stSelectWifiMode:
    case TStep::stSetupWifiPoint:
        break;
    }
    return std::nullopt;
}

TAddressPresenter::TAddressPresenter(IStepHost& AHost, TAddressPageKind AKind) : TStepPresenter(AHost), FKind(AKind)
{
    FView.ModeChoice = HasModeChoice();
    FView.AddressNotes = IsUsbNetwork();
    // Until the first visit: Ethernet starts static, Wi-Fi with DHCP.
    FView.Static = FKind != TAddressPageKind::akWifi;
}

// A reference into the host's controller, so a write through it changes the record itself.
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
    // Ticked and greyed, so the engineer cannot clear the proxy on the USB pages.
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
    // The RNDIS gateway shown is the adapter's proposed address, or a default TIPAddress when that
    // does not parse; the record's gateway is not shown there.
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
    // DHCP clears and locks the proxy; switching back to static reopens the box but leaves it
    // unticked.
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
    // Ignored while the box is greyed, which keeps USB pages ticked and DHCP pages clear.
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
                // Disconnects after the read, also when the read raised.
                TDriverDisconnect disconnect(driver);
                ReadInterfaceParams(driver, *read);
            },
            [this, read](std::exception_ptr AFailure) {
                // A failure is rethrown in the completion, leaving the record and the view
                // unchanged.
                if (AFailure)
                    std::rethrow_exception(AFailure);
                Params() = read->WorkTypeParams();
                UpdateView();
            });
        // For Wi-Fi, UpdateView runs only from the completion.
        return;
    }
    }
    UpdateView();
}

void TAddressPresenter::SetDefaults()
{
    auto& p = Params();
    DefaultInterfaceParams(p);
    // Pages with DHCP clear SOCKS after the defaults; USB pages lock the proxy on.
    if (HasModeChoice())
        p.SocksEnabled = false;
    else
        LockProxyOn();
    UpdateView();
}

void TAddressPresenter::Next()
{
    auto& p = Params();
    // USB pages always store a static address.
    p.isStatic = HasModeChoice() ? FView.Static : true;
    p.SocksEnabled = FView.Proxy;
    p.IP = FView.Address;
    p.Mask = FView.Mask;
    p.Gateway = FView.Gateway;
}
