#pragma once

#include <optional>

#include "core/untController.h"
#include "flow/Step.h"
#include "flow/StepPresenter.h"

// The four address pages (NCM, RNDIS, Ethernet, Wi-Fi parameters): address, mask, gateway, the
// proxy box and the defaults button, with DHCP or a static address on Ethernet and Wi-Fi. The
// rules: USB networking always keeps the proxy on; DHCP greys the address fields and clears the
// proxy; the RNDIS gateway is the PC adapter's proposed address; the Wi-Fi page starts from what
// the register holds. The controller's record is written only in Next.

enum class TAddressPageKind : std::uint8_t { akNCM, akRNDIS, akEthernet, akWifi };

// What an address page of a kind lets the engineer choose: DHCP beside a static address (Ethernet
// and Wi-Fi), and the proxy box, which USB networking keeps ticked. On every page the proxy is
// open only with a static address.
struct TAddressChoices {
    bool Dhcp = false;
    bool Proxy = false;
};
TAddressChoices AddressChoices(TAddressPageKind AKind);

// The address page that AStep is, if it is one.
std::optional<TAddressPageKind> AddressPageKind(TStep AStep);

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
    bool HasModeChoice() const { return AddressChoices(FKind).Dhcp; }
    bool IsUsbNetwork() const { return !AddressChoices(FKind).Proxy; }
    TInterfaceParams& Params() const;
    void LockProxyOn();
    void UpdateView();
    void ApplyAddressMode();

    TAddressPageKind FKind;
    TAddressView FView;
};
