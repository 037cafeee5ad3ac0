#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "DeviceIdentity.h"
#include "ResultCodes.h"

// The register's settings tables: numbered tables of rows of typed fields.
namespace kktemu {

using TFieldValue = std::variant<std::int32_t, std::string>;

struct TFieldDef {
    int Number = 0;
    std::string Name;
    bool IsString = false;
    int Size = 1;         // bytes of an integer, longest string in bytes
    std::int32_t Min = 0; // integers only
    std::int32_t Max = 255;
    bool ReadOnly = false; // only the register itself changes it
    TFieldValue Default = std::int32_t{0};
};

struct TTableDef {
    int Number = 0;
    std::string Name;
    int Rows = 1;
    std::vector<TFieldDef> Fields; // numbered from 1 without gaps
};

class TSettingsTables {
public:
    // Tables 16, 21, 23 and the three tables named by the model parameters, at factory values.
    explicit TSettingsTables(const TDeviceIdentity& AIdentity);

    // The definition of an addressed field, or the code saying what of the address is wrong.
    TResultCode Locate(int ATable, int ARow, int AField, const TFieldDef*& ADef) const;
    TResultCode Read(int ATable, int ARow, int AField, TFieldValue& AValue) const;
    // Checks the type, that the field is writable, that a string is UTF-8, and the range or length.
    TResultCode Write(int ATable, int ARow, int AField, const TFieldValue& AValue);
    // The register's own change of a field (read-only ones included); the address must exist.
    void Set(int ATable, int ARow, int AField, const TFieldValue& AValue);

    // A factory value of this register that differs from the field's default (the register's
    // own choice, not checked against the field's range); the field takes it at once and after
    // every reset. The address must exist.
    void SetFactoryValue(int ATable, int ARow, int AField, const TFieldValue& AValue);
    void ResetToDefaults();

private:
    std::vector<TTableDef> FTables;
    std::map<std::tuple<int, int, int>, TFieldValue> FValues;
    std::map<std::tuple<int, int, int>, TFieldValue> FFactoryValues;
};

} // namespace kktemu
