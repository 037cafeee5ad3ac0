#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

// A found register and how the fiscal driver reaches it, and the list that collects them without
// duplicates. Plain values, not thread-safe: a list shared between threads is guarded by its owner.

// The driver's ConnectionType values this program produces.
constexpr std::int32_t ConnectionTypeSerial = 0;
constexpr std::int32_t ConnectionTypeTCP = 6;

// Name and serial number of a serial-port record before the register answered.
inline constexpr const char* UnknownDeviceText = "[?]";

struct TSearchDeviceRec {
    std::string Name;         // the driver's UDescription
    std::int32_t ModelID = 0; // the driver's UModel
    std::string SerialNumber;
    std::int32_t ConnectionType = 0;
    std::int32_t ComPortNumber = 0; // 3 for COM3; 0 in network records
    std::int32_t Baudrate = 0;      // bits per second, not a driver code; 0 in network records
    std::string IPAddress;          // empty in serial records
    std::int32_t TCPPort = 0;       // 0 in serial records
    std::int32_t ErrorCode = 0;     // reserved: always 0
    std::string ErrorDescription;   // reserved: always empty

    static TSearchDeviceRec Create(const std::string& AName, std::int32_t AModelID, const std::string& ASerialNumber,
                                   std::int32_t AConnectionType, std::int32_t AComPortNumber, std::int32_t ABaudrate,
                                   const std::string& AIPAddress, std::int32_t ATCPPort, std::int32_t AErrorCode,
                                   const std::string& AErrorDescription);

    // The same register reached the same way; ErrorCode and ErrorDescription take no part.
    bool IsEqual(const TSearchDeviceRec& AValue) const;
    // One line for the device list; empty for a connection type this program does not make.
    std::string AsString() const;
};

class TSearchDeviceRecList {
public:
    using const_iterator = std::vector<TSearchDeviceRec>::const_iterator;

    void Add(const TSearchDeviceRec& AValue) { FItems.push_back(AValue); }
    void Clear() { FItems.clear(); }
    std::size_t Count() const { return FItems.size(); }
    const TSearchDeviceRec& operator[](std::size_t AIndex) const { return FItems.at(AIndex); }
    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    // Some element IsEqual to AValue.
    bool HasValue(const TSearchDeviceRec& AValue) const;
    // Some element has exactly this serial number and connection type.
    bool HasDevice(const std::string& ASerialNumber, std::int32_t AConnectionType) const;
    // Appends a copy unless HasValue; true when it appended.
    bool AddItemUnique(const TSearchDeviceRec& AValue);
    // The first network record, in list order.
    std::optional<TSearchDeviceRec> FindTCP() const;

private:
    std::vector<TSearchDeviceRec> FItems;
};
