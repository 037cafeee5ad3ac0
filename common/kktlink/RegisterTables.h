#pragma once

#include <cstdint>

// Where a register keeps the settings that the wizard reads and writes: the numbers of the
// settings tables, their rows and fields, the model parameters that name other tables, and the
// field values that carry a meaning of their own. The emulator builds its tables from these; the
// wizard addresses the driver's tables with them. Constants only.
namespace kktlink {

enum TSettingsTable : std::int32_t {
    stNetwork = 16,       // a row per network interface
    stCommunication = 21, // one row
    stIdentity = 23,      // one row
};

// Model parameters whose values are the real numbers of the tables that stand as 18, 19 and 24.
enum TModelParam : std::int32_t {
    mpOfdServerTable = 72,
    mpKeyServerTable = 73,
    mpOfdExchangeTable = 75,
};

// The table numbers that are passed through the model parameters above.
enum TNominalTable : std::int32_t {
    ntOfdServer = 18,
    ntKeyServer = 19,
    ntOfdExchange = 24,
};

// The rows of the network table: a register with one network row keeps every interface in
// row 1; one with several keeps Ethernet, the USB network and Wi-Fi apart.
enum TNetworkRow : std::int32_t {
    nrEthernet = 1,
    nrUsbNetwork = 2,
    nrWifi = 3,
};
constexpr std::int32_t NetworkRows = 3;
constexpr std::int32_t CommunicationRow = 1;
constexpr std::int32_t IdentityRow = 1;

// An address takes four fields, one octet each, first octet first.
constexpr std::int32_t AddressFields = 4;

enum TNetworkField : std::int32_t {
    nfStatic = 1,       // 1 static address, 0 DHCP
    nfAddressState = 2, // kept by the register: TAddressState
    nfAddress = 3,      // four octets
    nfGateway = 7,      // four octets
    nfMask = 11,        // four octets
    nfDns = 15,         // four octets
    nfProxyEnabled = 19,
    nfProxyAddress = 20, // four octets
    nfProxyPort = 24,
};

enum TCommunicationField : std::int32_t {
    cfInterface = 1, // TInterfaceSelector on MH registers
    cfUsb = 2,
    cfNetwork = 3, // 0 no network at all, 1 network
    cfTcpPort = 4,
    cfWifiState = 5,           // kept by the register: TWifiState
    cfWifiMode = 6,            // TWifiMode
    cfAccessPoint = 7,         // string
    cfAccessPointPassword = 8, // string
    cfUsbNetwork = 9,          // TUsbNetworkSelector
};

enum TIdentityField : std::int32_t {
    ifModel = 1,
    ifModelCode = 2,
    ifFirmwareVersion = 3,
    ifFirmwareBuild = 4,
    ifSerialNumber = 5,
    ifBeep = 6,
    ifPrintBrightness = 7,
    ifTimeZone = 8,
    ifPointName = 9,
    ifPointAddress = 10,
    ifUIN = 11,
};

// The address state of a network row.
enum TAddressState : std::int32_t {
    asNone = 0,
    asObtained = 10,
};

enum TWifiState : std::int32_t {
    wsNoModule = 0,
    wsConnecting = 1, // also: not a client
    wsConnected = 2,
};

enum TWifiMode : std::int32_t {
    wmOff = 0,
    wmPowerSaving = 1,
    wmNoPowerSaving = 2,
    wmAccessPoint = 3,
};

// The interface selector of MH registers; any other value means no network.
enum TInterfaceSelector : std::int32_t {
    isNCM = 0,
    isEthernet = 5,
    isRNDIS = 7,
};

// The USB network selector: on W registers 1 NCM or 2 RNDIS; on NXP registers 1 RNDIS.
enum TUsbNetworkSelector : std::int32_t {
    usNone = 0,
    usNCM = 1,
    usRNDIS = 2,
    usNXPRNDIS = 1,
};

constexpr std::int32_t DefaultTcpPort = 7778;
constexpr std::int32_t DefaultProxyPort = 1080;

} // namespace kktlink
