/*
 * Holds the register's settings as definitions (tables of rows of typed fields) plus a map of
 * current values keyed by (table, row, field). The constructor builds the definitions from the
 * device identity, then fills every address through ResetToDefaults. Write checks a driver's
 * change against the definition. Set and SetFactoryValue are the register's own changes and only
 * require that the address exists. Factory values are kept apart from the live values so that
 * every reset restores them.
 */
#include "SettingsTables.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "kktlink/LinkProtocol.h"
#include "kktlink/RegisterTables.h"

namespace kktemu {

namespace {

using namespace kktlink;

// Integer field. ASize is its width in bytes, and AMin to AMax is the range that Write enforces.
TFieldDef IntField(int ANumber, std::string AName, std::int32_t AMin, std::int32_t AMax, std::int32_t ADefault,
                   int ASize = 1)
{
    return TFieldDef{ANumber, std::move(AName), false, ASize, AMin, AMax, false, ADefault};
}

// String field. Its Size is the longest value in bytes, and its default is an empty string unless
// given.
TFieldDef StrField(int ANumber, std::string AName, int AMaxLength, std::string ADefault = {})
{
    return TFieldDef{ANumber, std::move(AName), true, AMaxLength, 0, 0, false, std::move(ADefault)};
}

TFieldDef ReadOnly(TFieldDef ADef)
{
    ADef.ReadOnly = true;
    return ADef;
}

// Adds four consecutive integer fields, AFirst to AFirst+3, one per octet of an IPv4 address, each
// 0 to 255. For example, the mask defaults 255, 255, 255, 0 become fields nfMask to nfMask+3.
void AddOctets(std::vector<TFieldDef>& AFields, int AFirst, const std::string& AWhat, const int (&AValues)[4])
{
    for (int i = 0; i < 4; ++i)
        AFields.push_back(IntField(AFirst + i, fmt::format("{}, октет {}", AWhat, i + 1), 0, 255, AValues[i]));
}

// Locate finds a field by its position in Fields, so the push order here must match the field
// numbers from 1 without gaps. Every one of the NetworkRows rows shares these definitions.
TTableDef NetworkTable()
{
    TTableDef t{stNetwork, "Сетевые настройки интерфейса", NetworkRows, {}};
    t.Fields.push_back(IntField(nfStatic, "Статический адрес", 0, 1, 0));
    t.Fields.push_back(ReadOnly(IntField(nfAddressState, "Состояние адреса", 0, 255, asNone)));
    AddOctets(t.Fields, nfAddress, "IP адрес", {0, 0, 0, 0});
    AddOctets(t.Fields, nfGateway, "Шлюз", {0, 0, 0, 0});
    AddOctets(t.Fields, nfMask, "Маска подсети", {255, 255, 255, 0});
    AddOctets(t.Fields, nfDns, "DNS", {0, 0, 0, 0});
    t.Fields.push_back(IntField(nfProxyEnabled, "Использовать SOCKS5 proxy", 0, 1, 0));
    AddOctets(t.Fields, nfProxyAddress, "Адрес proxy", {0, 0, 0, 0});
    t.Fields.push_back(IntField(nfProxyPort, "Порт proxy", 0, 65535, DefaultProxyPort, 2));
    return t;
}

TTableDef CommunicationTable(const TDeviceIdentity& AIdentity)
{
    TTableDef t{stCommunication, "Параметры обмена", 1, {}};
    t.Fields.push_back(IntField(cfInterface, "Интерфейс обмена", 0, 255, 0));
    t.Fields.push_back(IntField(cfUsb, "Обмен по USB", 0, 255, 0));
    t.Fields.push_back(IntField(cfNetwork, "Обмен по сети", 0, 1, 1));
    t.Fields.push_back(IntField(cfTcpPort, "TCP порт", 1, 65535, DefaultTcpPort, 2));
    // Read-only state whose default depends on the model. It starts as "connecting" when the
    // device has a Wi-Fi module, and as "no module" otherwise.
    t.Fields.push_back(ReadOnly(IntField(cfWifiState, "Состояние Wi-Fi", wsNoModule, wsConnected,
                                         AIdentity.HasWifiModule ? wsConnecting : wsNoModule)));
    t.Fields.push_back(IntField(cfWifiMode, "Режим Wi-Fi", wmOff, wmAccessPoint, wmOff));
    t.Fields.push_back(StrField(cfAccessPoint, "Имя точки доступа", 32));
    t.Fields.push_back(StrField(cfAccessPointPassword, "Пароль точки доступа", 64));
    t.Fields.push_back(IntField(cfUsbNetwork, "Сеть по USB", usNone, usRNDIS, usNone));
    return t;
}

TTableDef IdentityTable(const TDeviceIdentity& AIdentity)
{
    TTableDef t{stIdentity, "Сведения об устройстве", 1, {}};
    t.Fields.push_back(ReadOnly(StrField(ifModel, "Модель", 64, AIdentity.Description)));
    t.Fields.push_back(ReadOnly(IntField(ifModelCode, "Код модели", 0, 65535, AIdentity.ModelCode, 2)));
    t.Fields.push_back(ReadOnly(StrField(ifFirmwareVersion, "Версия прошивки", 16, AIdentity.FirmwareVersion)));
    t.Fields.push_back(ReadOnly(IntField(ifFirmwareBuild, "Сборка прошивки", 0, 65535, AIdentity.FirmwareBuild, 2)));
    t.Fields.push_back(ReadOnly(StrField(ifSerialNumber, "Заводской номер", 20, AIdentity.SerialNumber)));
    t.Fields.push_back(IntField(ifBeep, "Звуковой сигнал", 0, 1, 1));
    t.Fields.push_back(IntField(ifPrintBrightness, "Яркость печати", 1, 15, 8));
    t.Fields.push_back(IntField(ifTimeZone, "Часовой пояс", -12, 14, 3));
    t.Fields.push_back(StrField(ifPointName, "Наименование точки продаж", 64));
    t.Fields.push_back(StrField(ifPointAddress, "Адрес точки продаж", 128));
    t.Fields.push_back(ReadOnly(StrField(ifUIN, "УИН", 20, AIdentity.UIN)));
    return t;
}

// The numbers of these three tables come from the device identity rather than from constants, so
// they differ between models.
std::vector<TTableDef> ModelParamTables(const TDeviceIdentity& AIdentity)
{
    TTableDef ofd{AIdentity.OfdServerTable, "Сервер ОФД", 1, {}};
    ofd.Fields.push_back(StrField(1, "Адрес", 64));
    ofd.Fields.push_back(IntField(2, "Порт", 0, 65535, 0, 2));
    ofd.Fields.push_back(IntField(3, "Таймер соединения, с", 0, 3600, 60, 2));

    TTableDef keys{AIdentity.KeyServerTable, "Сервер ключей", 1, {}};
    keys.Fields.push_back(StrField(1, "Адрес", 64));
    keys.Fields.push_back(IntField(2, "Порт", 0, 65535, 0, 2));

    TTableDef exchange{AIdentity.OfdExchangeTable, "Обмен с ОФД", 1, {}};
    exchange.Fields.push_back(IntField(1, "Интервал опроса, с", 1, 600, 30, 2));
    exchange.Fields.push_back(IntField(2, "Транспорт", 0, 2, 0));
    return {ofd, keys, exchange};
}

} // namespace

TSettingsTables::TSettingsTables(const TDeviceIdentity& AIdentity)
{
    FTables.push_back(NetworkTable());
    FTables.push_back(CommunicationTable(AIdentity));
    FTables.push_back(IdentityTable(AIdentity));
    for (auto& table : ModelParamTables(AIdentity))
        FTables.push_back(std::move(table));
    // FFactoryValues is still empty at this point, so every field starts at its definition's
    // default.
    ResetToDefaults();
}

// Rebuilds every value from scratch: each row of each table gets each field's default, and the
// recorded factory values are then laid over them. Values set through Set or Write are lost unless
// they were recorded as factory values.
void TSettingsTables::ResetToDefaults()
{
    FValues.clear();
    for (const auto& table : FTables)
        for (int row = 1; row <= table.Rows; ++row)
            for (const auto& field : table.Fields)
                FValues[{table.Number, row, field.Number}] = field.Default;
    for (const auto& [address, value] : FFactoryValues)
        FValues[address] = value;
}

// Checks the address in order: table, then row (1 to Rows), then field (1 to the number of
// fields). The first failing part picks the code, and ADef is set only on success. If two tables
// shared a number, the first would win. Field 3 resolves to Fields[2].
TResultCode TSettingsTables::Locate(int ATable, int ARow, int AField, const TFieldDef*& ADef) const
{
    const auto table = std::find_if(FTables.begin(), FTables.end(),
                                    [&](const TTableDef& ATableDef) { return ATableDef.Number == ATable; });
    if (table == FTables.end())
        return rcBadTable;
    if (ARow < 1 || ARow > table->Rows)
        return rcBadRow;
    if (AField < 1 || AField > static_cast<int>(table->Fields.size()))
        return rcBadField;
    ADef = &table->Fields[static_cast<std::size_t>(AField - 1)];
    return rcOk;
}

TResultCode TSettingsTables::Read(int ATable, int ARow, int AField, TFieldValue& AValue) const
{
    const TFieldDef* def = nullptr;
    if (const auto rc = Locate(ATable, ARow, AField, def); rc != rcOk)
        return rc;
    // at() cannot fail here, because ResetToDefaults gave every located address a value.
    AValue = FValues.at({ATable, ARow, AField});
    return rcOk;
}

TResultCode TSettingsTables::Write(int ATable, int ARow, int AField, const TFieldValue& AValue)
{
    const TFieldDef* def = nullptr;
    if (const auto rc = Locate(ATable, ARow, AField, def); rc != rcOk)
        return rc;
    // The type is checked before read-only, so a value of the wrong type on a read-only field
    // returns rcBadValueType.
    if (def->IsString != std::holds_alternative<std::string>(AValue))
        return rcBadValueType;
    if (def->ReadOnly)
        return rcFieldReadOnly;
    if (def->IsString) {
        const auto& text = std::get<std::string>(AValue);
        // Encoding is checked before length, and length is counted in bytes. A valid 40-byte UTF-8
        // string in a 32-byte field returns rcValueOutOfRange.
        if (!IsUtf8(text))
            return rcBadCharacters;
        if (text.size() > static_cast<std::size_t>(def->Size))
            return rcValueOutOfRange;
    } else {
        const auto value = std::get<std::int32_t>(AValue);
        if (value < def->Min || value > def->Max)
            return rcValueOutOfRange;
    }
    FValues[{ATable, ARow, AField}] = AValue;
    return rcOk;
}

// Skips the type, read-only and range checks that Write applies. Only a nonexistent address is
// refused, and it throws rather than returning a code.
void TSettingsTables::Set(int ATable, int ARow, int AField, const TFieldValue& AValue)
{
    const TFieldDef* def = nullptr;
    if (Locate(ATable, ARow, AField, def) != rcOk)
        throw std::out_of_range(fmt::format("no field {}.{}.{}", ATable, ARow, AField));
    FValues[{ATable, ARow, AField}] = AValue;
}

void TSettingsTables::SetFactoryValue(int ATable, int ARow, int AField, const TFieldValue& AValue)
{
    // Set runs first, so a bad address throws before anything is recorded as a factory value.
    Set(ATable, ARow, AField, AValue);
    FFactoryValues[{ATable, ARow, AField}] = AValue;
}

} // namespace kktemu
