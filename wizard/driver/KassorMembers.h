#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "driver/KassorBackend.h"

// The fiscal driver's members, listed once. The binding (TKassor) and every backend's tables of
// names are expanded from these lists, so a member is added here and nowhere else; a backend
// that expands a list and lacks the member no longer builds. Declarations only: no state.
//
// KASSOR_METHODS(METHOD) expands METHOD(Name) for each method. A method takes no arguments and
// returns 0 or the driver's error code, whose text is then in ResultCodeDescription.
//
// KASSOR_PROPERTIES(RW, RO) expands RW(Name, Type) for a property the caller puts and reads,
// RO(Name, Type) for one that only the driver sets.

#define KASSOR_METHODS(METHOD)  \
    METHOD(Disconnect)          \
    METHOD(GetDeviceMetrics)    \
    METHOD(GetECRStatus)        \
    METHOD(ReadSerialNumber)    \
    METHOD(GetFieldStruct)      \
    METHOD(ReadTable)           \
    METHOD(WriteTable)          \
    METHOD(ReadModelParamValue) \
    METHOD(ResetECR)            \
    METHOD(RebootKKT)           \
    METHOD(SaveParams)          \
    METHOD(ResetSettings)       \
    METHOD(SetDate)             \
    METHOD(ConfirmDate)         \
    METHOD(SetTime)             \
    METHOD(WriteLog)

#define KASSOR_PROPERTIES(RW, RO)          \
    /* link */                             \
    RW(ConnectionType, std::int32_t)       \
    RW(ComNumber, std::int32_t)            \
    RW(BaudRate, std::int32_t)             \
    RW(TCPPort, std::int32_t)              \
    RW(IPAddress, std::string)             \
    RW(UseIPAddress, bool)                 \
    RW(ProtocolType, std::int32_t)         \
    RW(PlainTransferMode, std::int32_t)    \
    RW(Timeout, std::int32_t)              \
    RW(TCPConnectionTimeout, std::int32_t) \
    RW(CommandRetryCount, std::int32_t)    \
    RW(MaxCommandSendCount, std::int32_t)  \
    RW(MaxAnswerReadCount, std::int32_t)   \
    RW(Password, std::int32_t)             \
    RW(OFDExchangeSuspended, bool)         \
    /* settings tables */                  \
    RW(TableNumber, std::int32_t)          \
    RW(RowNumber, std::int32_t)            \
    RW(FieldNumber, std::int32_t)          \
    RW(ValueOfFieldInteger, std::int32_t)  \
    RW(ValueOfFieldString, std::string)    \
    RO(FieldType, bool)                    \
    /* model parameters */                 \
    RW(ModelParamNumber, std::int32_t)     \
    RO(ModelParamValue, std::int32_t)      \
    /* device */                           \
    RO(UDescription, std::string)          \
    RO(SerialNumber, std::string)          \
    RO(ECRSoftVersion, std::string)        \
    RO(UModel, std::int32_t)               \
    RO(ECRMode, std::int32_t)              \
    RO(ECRBuild, std::int32_t)             \
    RO(ECRSoftDate, TKassorDate)           \
    RW(Date, TKassorDate)                  \
    RW(Time, TKassorTime)                  \
    /* driver */                           \
    RO(DriverDescription, std::string)     \
    RO(ResultCodeDescription, std::string) \
    RO(DriverMajorVersion, std::int32_t)   \
    RO(DriverMinorVersion, std::int32_t)   \
    RO(DriverRelease, std::int32_t)        \
    RO(DriverBuild, std::int32_t)

// How a property setter takes its value: numbers and flags by value, the rest by reference.
template <typename T>
using TKassorIn = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// Values of the ConnectionType property.
enum TKassorConnectionType : std::int32_t {
    ctSerial = 0, // ComNumber at BaudRate
    ctTCP = 6,    // IPAddress, TCPPort
};
