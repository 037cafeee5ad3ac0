#pragma once

#include <cstddef>
#include <string>

#include "core/untController.h"

// The wizard's own texts, shared by every front end and orvane-cli: page titles, what a page
// shows, asks and answers. One place, so that the windows on each system and the command line
// say the same. Plain constants; any thread.
namespace texts {

// The frame.
inline constexpr const char* WindowTitlePrefix = "Vantrel orvane ";
// The main window's title: the prefix, the program's version and its bits ("(64-bit)").
std::string WindowTitle();
inline constexpr const char* BackButton = "< Назад";
inline constexpr const char* NextButton = "Далее >";
inline constexpr const char* HomeHint = "Вернуться в начало";
inline constexpr const char* SettingsHint = "Настройки драйвера";
inline constexpr const char* ExitButton = "Выход";
inline constexpr const char* NewDeviceButton = "Настроить новую ККТ";

// The boxes.
inline constexpr const char* ApplicationTitle = "orvane";
inline constexpr const char* AttentionTitle = "Внимание!";
inline constexpr const char* ExitQuestion = "Выйти из приложения?";
inline constexpr const char* OkButton = "OK";
inline constexpr const char* CancelButton = "Отмена";
inline constexpr const char* YesButton = "Да";
inline constexpr const char* NoButton = "Нет";
inline constexpr const char* ConfirmSettings = "Выбранные настройки будут применены к ККТ. \r\nПродолжить?";

// Connect device.
inline constexpr const char* ConnectInstructions =
    "1. Подключите ККТ к  ПК\r\n2. Убедитесь, что к ПК подключена только одна ККТ\r\n"
    "3. Включите ККТ, дождитесь звукового сигнала\r\n4. Нажмите \"Далее\"";
std::string DriverMissing(const std::string& AMinimumVersion);
std::string DriverTooOld(const std::string& AMinimumVersion);

// Device search.
inline constexpr const char* SearchStarting = "Поиск подключенных ККТ...";
inline constexpr const char* SearchRunning = "Поиск подключенных ККТ ...";
inline constexpr const char* SearchFinished = "Поиск завершен";
inline constexpr const char* SearchConfiguringAdapter = "Настройка адаптера...";
inline constexpr const char* ColumnModel = "Модель";
inline constexpr const char* ColumnSerialNumber = "ЗН";
inline constexpr const char* ColumnConnection = "Тип подключения";
inline constexpr const char* StopSearchButton = "Остановить поиск";
inline constexpr const char* RepeatSearchButton = "Повторить поиск";
inline constexpr const char* ChooseDeviceHint = "Выберите устройство и нажмите \"Далее...\"";
inline constexpr const char* SeveralAdapters =
    "В системе обнаружено более одного \r\nсетевого адаптера, связанного с ККТ.\r\n"
    "Оставьте включенным только одно устройство.";
inline constexpr const char* NoDeviceFound = "ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск";

// The adapter dialog.
inline constexpr const char* AdapterFound =
    "ККТ не найдено.\r\n\r\nВ системе обнаружен сетевой адаптер, связанный с ККТ";
std::string AdapterDefaultChoice(const std::string& AProposal);
inline constexpr const char* AdapterCustomChoice = "Сконфигурировать адаптер своими параметрами:";
inline constexpr const char* AdapterAddressLabel = "IP адрес адаптера:";
inline constexpr const char* AdapterApplyButton = "Применить параметры и повторить поиск";

// Work type.
inline constexpr const char* ChooseInterface = "Выберите интерфейс, который нужно настроить:";
std::string FirmwareLine(const std::string& ADate, const std::string& AVersion);
std::string DeviceLine(const std::string& ADescription, const std::string& ASerialNumber);
// The interface's name as the list shows it ("NCM", …, "Wi-Fi").
const char* WorkTypeTitle(TWorkType AType);
// What the interfaces offered to a register of AType need; empty for an unknown family.
const char* OfferExplanation(TDeviceType AType);
inline constexpr const char* NoWifiModule = "В данном устройстве отсутствует Wi-Fi модуль";

// Address pages.
inline constexpr const char* DynamicAddress = "Динамический IP (DHCP)";
inline constexpr const char* StaticAddress = "Статический IP адрес";
inline constexpr const char* AddressLabel = "IP адрес:";
inline constexpr const char* MaskLabel = "Маска:";
inline constexpr const char* GatewayLabel = "Шлюз:";
inline constexpr const char* DeviceAddressNote = "(IP адрес ККТ)";
inline constexpr const char* AdapterAddressNote = "(IP адрес сетевого адаптера)";
inline constexpr const char* UseProxy = "Использовать Socks5 proxy (для более стабильной работы ККТ)";
inline constexpr const char* DefaultsButton = "Установить параметры по умолчанию";
inline constexpr const char* EnterSettingsHint = "Введите настройки и нажмите \"Далее\"";

// Wi-Fi mode and access point.
inline constexpr const char* ChooseWifiMode = "Выберите режим использования Wi-Fi модуля:";
// The mode's row in the Wi-Fi mode list.
const char* WifiModeTitle(std::int32_t AMode);
inline constexpr const char* PointNameLabel = "Имя точки доступа:";
inline constexpr const char* PointPasswordLabel = "Пароль:";

// Proxy check.
inline constexpr const char* ServiceUnknown = "...";
inline constexpr const char* ServiceNotInstalled = "Служба ferrolink не установлена";
inline constexpr const char* ServiceNotRunning = "Служба ferrolink не запущена";
inline constexpr const char* ServiceInstallAdvice =
    "Для корректной передачи данных установите службу ferrolink (Входит в состав инсталлятора)";
inline constexpr const char* ServiceInstalled = "Служба ferrolink установлена";
inline constexpr const char* ServiceStarting = "Запуск службы ferrolink...";
inline constexpr const char* ServiceRunning = "Служба ferrolink запущена";
inline constexpr const char* ServiceStartFailed = "Не удалось запустить службу ferrolink. Переустановите приложение";
inline constexpr const char* ProxyNextHint = "Для перехода к настройке ККТ нажмите \"Далее\"";

// Work progress.
inline constexpr const char* StopButton = "Прервать";
inline constexpr const char* StatusSucceeded = "Успешно";
inline constexpr const char* ResultSucceeded = "Настройка ККТ успешно завершена";
inline constexpr const char* CaptionSucceeded = "Все шаги настройки ККТ успешно пройдены";
inline constexpr const char* StatusFailed = "Ошибка";
inline constexpr const char* ResultFailed = "Ошибка: ";
inline constexpr const char* CaptionFailed = "Ошибка";
inline constexpr const char* FinalExitHint = "Для завершения работы приложения нажмите \"Выход\"";
inline constexpr const char* FinalNewDeviceHint = "Для перехода в начало нажмите \"Настроить новую ККТ\"";

// The Wi-Fi network page's limits: what the register cannot keep is refused on Next.
inline constexpr const char* WifiNameWhat = "Имя точки доступа";
inline constexpr const char* WifiPasswordWhat = "Пароль";
std::string WifiTextTooLong(const std::string& AWhat, std::size_t AMaxBytes);
std::string WifiTextNotUtf8(const std::string& AWhat);

// orvane-cli: what it prints besides the pages' own texts.
inline constexpr const char* CliAbout =
    "orvane-cli: finds fiscal cash registers (ККТ), reads them and puts them on the "
    "network,\nthe way the orvane wizard does, without its windows.";
inline constexpr const char* CliUnknownFailure = "Неизвестная ошибка";
std::string CliWorkTypeNotOffered(TWorkType AType);
inline constexpr const char* CliDeviceLabel = "ККТ:";
inline constexpr const char* CliFirmwareLabel = "Версия прошивки:";
inline constexpr const char* CliBuildLabel = "сборка";
inline constexpr const char* CliUinLabel = "УИН:";
inline constexpr const char* CliSerialNumberLabel = "Заводской номер:";
inline constexpr const char* CliDeviceTypeLabel = "Тип устройства:";
inline constexpr const char* CliWifiModeLabel = "Режим Wi-Fi:";

} // namespace texts
