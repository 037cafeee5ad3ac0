#pragma once

#include "core/untController.h"
#include "flow/StepPresenter.h"

// The four address pages (NCM, RNDIS, Ethernet, Wi-Fi parameters): address, mask, gateway, the
// proxy box and the defaults button, with DHCP or a static address on Ethernet and Wi-Fi. The
// rules: USB networking always keeps the proxy on; DHCP greys the address fields and clears the
// proxy; the RNDIS gateway is the PC adapter's proposed address; the Wi-Fi page starts from what
// the register holds. The controller's record is written only in Next.

enum class TAddressPageKind : std::uint8_t { akNCM, akRNDIS, akEthernet, akWifi };

struct TAddressView {
    // Ethernet and Wi-Fi offer DHCP or a static address; NCM and RNDIS note what each address is.
    bool ModeChoice = false;
    bool AddressNotes = false;
    bool Static = true;
    bool AddressFieldsEnabled = true;
    TIPAddress Address{};
    TIPAddress Mask{};
    TIPAddress Gateway{};
    bool Proxy = true;
    bool ProxyEnabled = true;
};

class TAddressPresenter final : public TStepPresenter {
public:
    TAddressPresenter(IStepHost& AHost, TAddressPageKind AKind);

    const TAddressView& View() const { return FView; }
    TAddressPageKind Kind() const { return FKind; }

    void FormShow() override;
    void Next() override;

    // The engineer's input.
    void SetStatic(bool AStatic);
    void SetProxy(bool AOn);
    void SetAddress(const TIPAddress& AValue) { FView.Address = AValue; }
    void SetMask(const TIPAddress& AValue) { FView.Mask = AValue; }
    void SetGateway(const TIPAddress& AValue) { FView.Gateway = AValue; }
    // "Установить параметры по умолчанию".
    void SetDefaults();

private:
    bool HasModeChoice() const { return FKind == TAddressPageKind::akEthernet || FKind == TAddressPageKind::akWifi; }
    bool IsUsbNetwork() const { return FKind == TAddressPageKind::akNCM || FKind == TAddressPageKind::akRNDIS; }
    TInterfaceParams& Params() const;
    void LockProxyOn();
    void UpdateView();
    void ApplyAddressMode();

    TAddressPageKind FKind;
    TAddressView FView;
};
