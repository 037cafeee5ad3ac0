/*
 * Builds, compares and formats found-register records, and keeps a list of them that refuses exact
 * repeats. Equality ignores the error fields, so HasValue and AddItemUnique treat two records of
 * one register reached the same way as one. HasDevice matches on serial number and connection type
 * alone, and FindTCP returns a copy of the first network record.
 */
#include "core/SearchDevice.Types.h"

#include <algorithm>

#include <fmt/format.h>

TSearchDeviceRec TSearchDeviceRec::Create(const std::string& AName, std::int32_t AModelID,
                                          const std::string& ASerialNumber, std::int32_t AConnectionType,
                                          std::int32_t AComPortNumber, std::int32_t ABaudrate,
                                          const std::string& AIPAddress, std::int32_t ATCPPort, std::int32_t AErrorCode,
                                          const std::string& AErrorDescription)
{
    return TSearchDeviceRec{AName,     AModelID,   ASerialNumber, AConnectionType, AComPortNumber,
                            ABaudrate, AIPAddress, ATCPPort,      AErrorCode,      AErrorDescription};
}

bool TSearchDeviceRec::IsEqual(const TSearchDeviceRec& AValue) const
{
    return Name == AValue.Name && ModelID == AValue.ModelID && SerialNumber == AValue.SerialNumber &&
           ConnectionType == AValue.ConnectionType && ComPortNumber == AValue.ComPortNumber &&
           Baudrate == AValue.Baudrate && IPAddress == AValue.IPAddress && TCPPort == AValue.TCPPort;
}

std::string TSearchDeviceRec::AsString() const
{
    // A serial record with ComPortNumber 3 and Baudrate 115200 reads "<Name> [SN: <serial>] [COM3,
    // 115200]".
    switch (ConnectionType) {
    case ConnectionTypeSerial:
        return fmt::format("{} [SN: {}] [COM{}, {}]", Name, SerialNumber, ComPortNumber, Baudrate);
    case ConnectionTypeTCP:
        return fmt::format("{} [SN: {}] [{}:{}]", Name, SerialNumber, IPAddress, TCPPort);
    default:
        return {};
    }
}

bool TSearchDeviceRecList::HasValue(const TSearchDeviceRec& AValue) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& AItem) { return AItem.IsEqual(AValue); });
}

bool TSearchDeviceRecList::HasDevice(const std::string& ASerialNumber, std::int32_t AConnectionType) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& AItem) {
        // A serial and a network record of one register count as different devices here, since
        // both fields must match.
        return AItem.SerialNumber == ASerialNumber && AItem.ConnectionType == AConnectionType;
    });
}

bool TSearchDeviceRecList::AddItemUnique(const TSearchDeviceRec& AValue)
{
    // A duplicate leaves the list unchanged, with the earlier copy kept in its place.
    if (HasValue(AValue))
        return false;
    FItems.push_back(AValue);
    return true;
}

std::optional<TSearchDeviceRec> TSearchDeviceRecList::FindTCP() const
{
    std::optional<TSearchDeviceRec> result;
    // Returns nothing for an empty list or one holding only serial records, and any later network
    // records are not looked at.
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [](const auto& AItem) { return AItem.ConnectionType == ConnectionTypeTCP; });
    if (found != FItems.end())
        result = *found;
    return result;
}
