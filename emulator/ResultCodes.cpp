/*
 * Maps each register result code to its Russian description for the driver's error text. Codes
 * without a case of their own, including negative ones, get a generic text that carries the
 * number, so every int32 has a description.
 */
#include "ResultCodes.h"

#include <fmt/format.h>

namespace kktemu {

std::string ResultDescription(std::int32_t ACode)
{
    switch (ACode) {
    case rcOk:
        return "Ошибок нет";
    case rcUnknownCommand:
        return "Неизвестная команда";
    case rcBadLength:
        return "Неверная длина данных команды";
    case rcBadPassword:
        return "Неверный пароль";
    case rcBadTable:
        return "Некорректный номер таблицы";
    case rcBadRow:
        return "Некорректный номер ряда";
    case rcBadField:
        return "Некорректный номер поля";
    case rcBadValueType:
        return "Неверный тип значения поля";
    case rcValueOutOfRange:
        return "Значение поля вне допустимого диапазона";
    case rcFieldReadOnly:
        return "Поле только для чтения";
    case rcBadModelParam:
        return "Неизвестный параметр модели";
    case rcBadDate:
        return "Некорректная дата";
    case rcBadTime:
        return "Некорректное время";
    case rcDateMismatch:
        return "Дата не совпадает с введённой";
    case rcWrongMode:
        return "Команда недопустима в этом режиме";
    case rcBadCharacters:
        return "Недопустимые символы в строке";
    case rcSettingsDamaged:
        return "Повреждены данные настроек, требуется сброс настроек";
    case rcSettingsMemoryError:
        return "Ошибка памяти настроек, требуется сброс настроек";
    case rcSettingsUninitialised:
        return "Настройки не инициализированы после обновления, требуется сброс настроек";
    case rcResetIncomplete:
        return "Сброс настроек не завершён, повторите команду";
    default:
        // The fallback covers any code outside the table, such as a register code with no case
        // here or a caller's own value. For example, 42 gives the device-error text followed by "
        // 42".
        return fmt::format("Ошибка устройства {}", ACode);
    }
}

} // namespace kktemu
