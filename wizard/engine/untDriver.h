#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/KassorLib_TLB.h"
#include "core/untController.h"

// The one shared fiscal driver instance and the program's routines over it: result codes to
// exceptions, single fields of the register's settings tables, the interface settings of the
// controller's work type, and a status query that recovers a register needing a settings reset.
// No lock: the pages use Driver() on the main thread, the setup task on its worker while the pages
// are inactive. GetECRStatusWithRecovery works on any instance on the thread that owns it.

// Where the register keeps what the wizard reads and writes.
namespace kkttables {

constexpr std::int32_t NetworkTable = 16;       // one row per interface
constexpr std::int32_t CommunicationTable = 21; // row 1
constexpr std::int32_t IdentityTable = 23;      // row 1
constexpr std::int32_t FirstRow = 1;

// Rows of the network table on a W-family register; other families keep everything in row 1.
constexpr std::int32_t EthernetRow = 1;
constexpr std::int32_t UsbNetworkRow = 2;
constexpr std::int32_t WifiRow = 3;

// Network table fields. Addresses take four fields, first octet first.
constexpr std::int32_t AddressModeField = 1;  // 1 static, 0 DHCP
constexpr std::int32_t AddressStateField = 2; // in the Wi-Fi row: AddressObtained once DHCP gave one
constexpr std::int32_t IPField = 3;
constexpr std::int32_t GatewayField = 7;
constexpr std::int32_t MaskField = 11;
constexpr std::int32_t SocksEnabledField = 19;
constexpr std::int32_t SocksAddressField = 20;
constexpr std::int32_t SocksPortField = 24;
constexpr std::int32_t AddressObtained = 10;

// Communication table fields.
constexpr std::int32_t InterfaceSelectorField = 1;
constexpr std::int32_t NXPLinkField = 2;
constexpr std::int32_t NetworkOnField = 3;
constexpr std::int32_t TCPPortField = 4;
constexpr std::int32_t WifiStateField = 5; // read-only
constexpr std::int32_t WifiModeField = 6;
constexpr std::int32_t PointNameField = 7;
constexpr std::int32_t PointPasswordField = 8;
constexpr std::int32_t UsbNetworkField = 9;

// Wi-Fi states of WifiStateField.
constexpr std::int32_t WifiNoModule = 0;
constexpr std::int32_t WifiConnecting = 1;
constexpr std::int32_t WifiConnected = 2;

// Identity table fields.
constexpr std::int32_t UINField = 11;

// Table numbers that differ by model: the model parameter that holds the real number.
constexpr std::int32_t ModelTable18Param = 72;
constexpr std::int32_t ModelTable19Param = 73;
constexpr std::int32_t ModelTable24Param = 75;

} // namespace kkttables

// The port the register takes the driver's TCP link on, and the proxy port it is given.
constexpr std::int32_t DeviceTCPPort = 7778;
constexpr std::int32_t SocksProxyPort = 1080;

// The shared instance; raises EOrvaneError when CreateDriver has not made one.
TKassor& Driver();
bool DriverAssigned();

// Makes the shared instance once (kept even when a later step fails); any failure becomes the
// "driver needed" message.
void CreateDriver();
// The same with the instance AMake gives (tests and tools choose the backend).
void CreateDriver(const std::function<std::unique_ptr<TKassor>()>& AMake);
void FreeDriver();

// Raises "Ошибка <code>, <the driver's description>" for a nonzero code.
void CheckDriverResult(std::int32_t ACode);

std::int32_t ResolveTableNumber(std::int32_t ATable);
std::int32_t ReadTableInteger(std::int32_t ATable, std::int32_t ARow, std::int32_t AField);
std::string ReadTableString(std::int32_t ATable, std::int32_t ARow, std::int32_t AField);
// A number into a field of either type: a string field gets its decimal text.
void WriteTableValue(std::int32_t ATable, std::int32_t ARow, std::int32_t AField, std::int32_t AValue);
// Into row 1, without asking the field's type.
void WriteTableInteger(std::int32_t ATable, std::int32_t AField, std::int32_t AValue);
void WriteTableString(std::int32_t ATable, std::int32_t ARow, std::int32_t AField, const std::string& AValue);

// The network table row of the controller's device and work type.
std::int32_t InterfaceRow();
// The register's settings of the current work type's interface into the controller.
void ReadInterfaceParams();
// The controller's settings of the current work type into the register.
void WriteInterfaceParams();

// GetECRStatus; in the states that need it, resets the settings and sets date and time first.
std::int32_t GetECRStatusWithRecovery(TKassor& ADriver);
