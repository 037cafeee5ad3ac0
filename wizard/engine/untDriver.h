#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/untController.h"
#include "driver/KassorLib_TLB.h"
#include "kktlink/RegisterTables.h"

// The one shared fiscal driver instance and the program's routines over a driver: result codes to
// exceptions, single fields of the register's settings tables (numbered as kktlink's
// RegisterTables.h names them), the interface settings of a controller's work type, and a status
// query that recovers a register needing a settings reset. The shared instance is made and freed by
// the owner of a run (the main window, orvane-cli), which hands it on; the routines take the driver
// they work on and run on the thread that uses it. No lock.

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
void CheckDriverResult(TKassor& ADriver, std::int32_t ACode);

// Gives the driver back when it goes, also when the use raised: the driver's Disconnect.
class TDriverDisconnect {
public:
    explicit TDriverDisconnect(TKassor& ADriver) : FDriver(ADriver) {}
    ~TDriverDisconnect();
    TDriverDisconnect(const TDriverDisconnect&) = delete;
    TDriverDisconnect& operator=(const TDriverDisconnect&) = delete;

private:
    TKassor& FDriver;
};

// Every routine below works on the driver it is given, on the thread that uses that driver.
std::int32_t ResolveTableNumber(TKassor& ADriver, std::int32_t ATable);
std::int32_t ReadTableInteger(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField);
std::string ReadTableString(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField);
// A number into a field of either type: a string field gets its decimal text.
void WriteTableValue(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField,
                     std::int32_t AValue);
// Into row 1, without asking the field's type.
void WriteTableInteger(TKassor& ADriver, std::int32_t ATable, std::int32_t AField, std::int32_t AValue);
void WriteTableString(TKassor& ADriver, std::int32_t ATable, std::int32_t ARow, std::int32_t AField,
                      const std::string& AValue);

// The network table row of the controller's device and work type.
std::int32_t InterfaceRow(const TController& AController);
// The register's settings of the controller's work type's interface into the controller.
void ReadInterfaceParams(TKassor& ADriver, TController& AController);
// The controller's settings of its work type into the register.
void WriteInterfaceParams(TKassor& ADriver, const TController& AController);

// GetECRStatus; in the states that need it, resets the settings and sets date and time first.
std::int32_t GetECRStatusWithRecovery(TKassor& ADriver);
