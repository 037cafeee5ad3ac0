#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "search/SearchDevice.Types.h"
#include "shell/WizardWindow.h"

// The wizard's controller: everything the pages collect and the records and rules that go with
// it. Used on the main thread; the setup task reads it from its worker while the pages that write
// it are inactive. No lock.

enum TWorkType : std::uint8_t { wtNCM, wtRNDIS, wtEthernet, wtWifi, wtUnknown };
enum TDeviceType : std::uint8_t { dtNXP, dtMH, dtW, dtUnknown };
enum TInterfaceType : std::uint8_t { itNCM, itRNDIS };

// The Wi-Fi modes, stored in the register as they are numbered here.
constexpr std::int32_t WiFiModeOff = 0;
constexpr std::int32_t WiFiModePowerSaving = 1;
constexpr std::int32_t WiFiModeNoPowerSaving = 2;
constexpr std::int32_t WiFiModeAccessPoint = 3;

// The four octets of an IPv4 address in written order.
using TIPAddress = std::array<std::uint8_t, 4>;

struct TInterfaceParams {
    bool isStatic = false;
    bool SocksEnabled = false;
    TIPAddress IP{};
    TIPAddress Mask{};
    TIPAddress Gateway{}; // for NCM and RNDIS the PC's own address on the USB adapter
    std::string PointName;
    std::string PointPassword;
};

struct TDeviceParamsRec {
    std::string UIN;
    std::string FirmwareVer;
    std::chrono::year_month_day FirmwareDate{};
    std::int32_t FirmwareBuild = 0;
    std::string SerialNumber;
    TInterfaceType CurrentInterfaceType = itNCM;

    // The UIN without its last seven characters as a number; 100000 when that is no number.
    std::int32_t ModelCode() const;
    bool IsNXPModel() const;
    bool IsMHModel() const;
    bool IsWModel() const;
    TDeviceType GetDeviceType() const;
    bool IsSupported() const;
};

// Stores the factory defaults; the Wi-Fi network name and password are kept.
void DefaultInterfaceParams(TInterfaceParams& AParams);
TIPAddress MakeIPAddress(std::uint8_t A1, std::uint8_t A2, std::uint8_t A3, std::uint8_t A4);
std::string IPAddressToStr(const TIPAddress& AAddress);

class TParamPage;
// A page class; nullptr for none.
using TParamPageClass = const std::type_info*;

class TController {
public:
    TController();

    TController(const TController&) = delete;
    TController& operator=(const TController&) = delete;

    // The main window, once it exists; the window operations do nothing without one and Query
    // answers Cancel.
    void SetWindow(IWizardWindow* AWindow) { FWindow = AWindow; }

    void Next();
    void Prev();
    void Home();
    void EnableNext(bool AEnable);
    void EnablePrev(bool AEnable);
    void EnableHome(bool AEnable);
    void EnableSettings(bool AEnable);
    void SetNextText(const std::string& AText);
    void SetPrevText(const std::string& AText);
    void SetNextAction(TButtonAction AAction);
    void SetPrevAction(TButtonAction AAction);
    void SetCaption(const std::string& AText, TColor AFontColor);
    bool Query(const std::string& AMessage);

    // "NCM", "RNDIS" or "Ethernet" by WorkType; empty for the others.
    std::string AdapterType() const;
    // The interface parameters WorkType sets up (Wi-Fi's for any other work type).
    TInterfaceParams& WorkTypeParams();
    const TInterfaceParams& WorkTypeParams() const;

    TParamPageClass PrevPageClass = nullptr;
    TParamPageClass NextPageClass = nullptr;
    TParamPage* CurrentPage = nullptr;
    bool IsOFDSettingMode = false;
    std::string SerialNumber;
    std::string IP;
    bool DHCP = false;
    std::int32_t TCPPort = 0;
    TSearchDeviceRec DeviceConnectionParams;
    TDeviceParamsRec DeviceParams;
    TWorkType WorkType = wtUnknown;
    TInterfaceParams RNDISParams;
    TInterfaceParams NCMParams;
    TInterfaceParams EthernetParams;
    TInterfaceParams WifiParams;
    std::int32_t WiFiMode = WiFiModeOff;

private:
    IWizardWindow* FWindow = nullptr;
};

// The one controller, made on first use and kept until the process ends.
TController& Controller();
