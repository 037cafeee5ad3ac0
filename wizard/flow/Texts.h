/*
 * Declares every fixed text as an inline constexpr const char* and every text built from values as
 * a function defined in Texts.cpp, grouped by the page or doctor check that shows it. Messages
 * break lines with \r\n, except CliAbout, which uses \n. Several hints quote a button's caption,
 * so renaming a button means editing those hints too. Texts that end in ": " expect an error's own
 * text to be appended after them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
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
// Hints quote button captions without the arrow: ChooseDeviceHint, EnterSettingsHint,
// ProxyNextHint and ConnectInstructions name "Далее", FinalExitHint names ExitButton's "Выход",
// and FinalNewDeviceHint names NewDeviceButton's caption.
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
// Warns that the chosen settings will be applied to the register and asks whether to go on; the
// \r\n puts the question on its own line.
inline constexpr const char* ConfirmSettings = "Выбранные настройки будут применены к ККТ. \r\nПродолжить?";

// Connect device.
inline constexpr const char* ConnectInstructions =
    "1. Подключите ККТ к  ПК\r\n2. Убедитесь, что к ПК подключена только одна ККТ\r\n"
    "3. Включите ККТ, дождитесь звукового сигнала\r\n4. Нажмите \"Далее\"";
// Both are built in Texts.cpp and take the minimum driver version as text, placing it inside the
// message.
std::string DriverMissing(const std::string& AMinimumVersion);
std::string DriverTooOld(const std::string& AMinimumVersion);

// Device search.
inline constexpr const char* SearchStarting = "Поиск подключенных ККТ...";
inline constexpr const char* SearchRunning = "Поиск подключенных ККТ ...";
inline constexpr const char* SearchFinished = "Поиск завершен";
inline constexpr const char* SearchConfiguringAdapter = "Настройка адаптера...";
// Column headers of the found-registers list: model, serial number (ЗН) and connection type.
inline constexpr const char* ColumnModel = "Модель";
inline constexpr const char* ColumnSerialNumber = "ЗН";
inline constexpr const char* ColumnConnection = "Тип подключения";
inline constexpr const char* StopSearchButton = "Остановить поиск";
inline constexpr const char* RepeatSearchButton = "Повторить поиск";
inline constexpr const char* ChooseDeviceHint = "Выберите устройство и нажмите \"Далее...\"";
// Three lines asking to leave only one register-linked network adapter switched on;
// DoctorSeveralAdapters and DoctorKeepOneAdapter say the same for orvane-cli doctor.
inline constexpr const char* SeveralAdapters =
    "В системе обнаружено более одного \r\nсетевого адаптера, связанного с ККТ.\r\n"
    "Оставьте включенным только одно устройство.";
// Two lines: no register found, then check the connection and search again.
inline constexpr const char* NoDeviceFound = "ККТ не найдено.\r\nПроверьте подключение ККТ к ПК и повторите поиск";

// The adapter dialog.
inline constexpr const char* AdapterFound =
    "ККТ не найдено.\r\n\r\nВ системе обнаружен сетевой адаптер, связанный с ККТ";
// The default choice names the proposed adapter address; AdapterCustomChoice and
// AdapterAddressLabel go with entering one by hand.
std::string AdapterDefaultChoice(const std::string& AProposal);
inline constexpr const char* AdapterCustomChoice = "Сконфигурировать адаптер своими параметрами:";
inline constexpr const char* AdapterAddressLabel = "IP адрес адаптера:";
inline constexpr const char* AdapterApplyButton = "Применить параметры и повторить поиск";

// Work type.
inline constexpr const char* ChooseInterface = "Выберите интерфейс, который нужно настроить:";
// Built in Texts.cpp: date, then version in brackets; description, then serial number.
std::string FirmwareLine(const std::string& ADate, const std::string& AVersion);
std::string DeviceLine(const std::string& ADescription, const std::string& ASerialNumber);
// What the interfaces offered to a register of AType need; empty for an unknown family.
const char* OfferExplanation(TDeviceType AType);
// Shown in place of Wi-Fi choices when the register has no Wi-Fi module.
inline constexpr const char* NoWifiModule = "В данном устройстве отсутствует Wi-Fi модуль";

// Address pages.
inline constexpr const char* DynamicAddress = "Динамический IP (DHCP)";
inline constexpr const char* StaticAddress = "Статический IP адрес";
inline constexpr const char* AddressLabel = "IP адрес:";
inline constexpr const char* MaskLabel = "Маска:";
inline constexpr const char* GatewayLabel = "Шлюз:";
inline constexpr const char* DeviceAddressNote = "(IP адрес ККТ)";
inline constexpr const char* AdapterAddressNote = "(IP адрес сетевого адаптера)";
// The Socks5 proxy box; DoctorTurnProxyOn later names the same setting.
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
// The only service text that tells the engineer to reinstall.
inline constexpr const char* ServiceStartFailed = "Не удалось запустить службу ferrolink. Переустановите приложение";
inline constexpr const char* ProxyNextHint = "Для перехода к настройке ККТ нажмите \"Далее\"";

// Work progress.
inline constexpr const char* StopButton = "Прервать";
inline constexpr const char* StatusSucceeded = "Успешно";
inline constexpr const char* ResultSucceeded = "Настройка ККТ успешно завершена";
inline constexpr const char* CaptionSucceeded = "Все шаги настройки ККТ успешно пройдены";
inline constexpr const char* StatusFailed = "Ошибка";
// Ends in ": " so that the error's own text completes the line; StatusFailed and CaptionFailed are
// the bare word.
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
// Used when a failure carries no text of its own.
inline constexpr const char* CliUnknownFailure = "Неизвестная ошибка";
std::string CliWorkTypeNotOffered(TWorkType AType);
inline constexpr const char* CliDeviceLabel = "ККТ:";
inline constexpr const char* CliFirmwareLabel = "Версия прошивки:";
inline constexpr const char* CliBuildLabel = "сборка";
inline constexpr const char* CliUinLabel = "УИН:";
inline constexpr const char* CliSerialNumberLabel = "Заводской номер:";
inline constexpr const char* CliDeviceTypeLabel = "Тип устройства:";
inline constexpr const char* CliWifiModeLabel = "Режим Wi-Fi:";

// orvane-cli doctor: one line of what was found for each check and, when it is not ok, one line
// of what to do.
inline constexpr const char* DoctorAllOk = "Все проверки пройдены";
std::string DoctorFailures(std::size_t ACount);
inline constexpr const char* DoctorWarningsOnly = "Ошибок нет, есть предупреждения";
// DoctorChecking prints "Проверка <check> ..."; DoctorSkippedAfter names the failed check after
// which this one was not run.
std::string DoctorChecking(const std::string& ACheck);
inline constexpr const char* DoctorInterrupted = "Проверка прервана";
std::string DoctorSkippedAfter(const std::string& ACheck);
// driver
std::string DoctorDriverVersion(const std::string& AInstalled, const std::string& AMinimum);
inline constexpr const char* DoctorDriverMissing = "Драйвер ФР не установлен";
std::string DoctorDriverTooOld(const std::string& AInstalled, const std::string& AMinimum);
std::string DoctorDriverInstall(const std::string& AMinimum);
// register
std::string DoctorRegisterFound(const std::string& AModel, const std::string& ASerialNumber,
                                const std::string& AFirmware, const std::string& ADate, std::int32_t ABuild,
                                const std::string& AConnection);
std::string DoctorRegisterNoAnswer(const std::string& AConnection, const std::string& AError);
// The text itself names orvane-cli's --ip and --com options.
inline constexpr const char* DoctorRegisterCheckLink =
    "Проверьте, что ККТ включена и подключена к ПК, и её адрес или COM-порт (--ip, --com)";
inline constexpr const char* DoctorRegisterNotFound = "ККТ не найдена ни на COM-портах, ни в сети";
inline constexpr const char* DoctorRegisterConnect =
    "Подключите ККТ к ПК и включите её; если она в сети, укажите её адрес (--ip)";
std::string DoctorSeveralRegisters(std::size_t ACount, const std::string& AChecked);
inline constexpr const char* DoctorOneRegister = "Оставьте подключенной одну ККТ или укажите нужную (--ip, --com)";
// For a register the wizard does not set up.
inline constexpr const char* DoctorRegisterUnsupported = "Эту ККТ мастер не настраивает";
// register_settings
std::string DoctorSettings(TWorkType AType, bool AStatic, const std::string& AAddress, const std::string& AMask,
                           const std::string& AGateway, bool AProxy, const std::string& AProxyAddress,
                           std::int32_t AProxyPort);
// The register has no network interface chosen; DoctorSetUpRegister points to the wizard or
// orvane-cli setup.
inline constexpr const char* DoctorNoInterface = "В ККТ не выбран сетевой интерфейс";
inline constexpr const char* DoctorSetUpRegister = "Настройте ККТ мастером orvane (или orvane-cli setup)";
// Ends in ": " for the read error's text, as DoctorAdaptersUnreadable and DoctorFirewallUnreadable
// do.
inline constexpr const char* DoctorSettingsUnreadable = "Не удалось прочитать настройки ККТ: ";
inline constexpr const char* DoctorTurnProxyOn =
    "Включите в ККТ Socks5 proxy: мастер orvane или orvane-cli setup ... --proxy";
// A lowercase fragment rather than a sentence, unlike the texts around it; DoctorNoAddresses is
// one too.
inline constexpr const char* DoctorNoRegister = "нет данных о ККТ";
// adapter
std::string DoctorNotUsbNetwork(TWorkType AType);
std::string DoctorAdapterOk(const std::string& AName, const std::string& AAddress);
std::string DoctorNoAdapter(const std::string& AKind);
std::string DoctorAdapterCable(TWorkType AType);
std::string DoctorSeveralAdapters(const std::string& ANames);
inline constexpr const char* DoctorKeepOneAdapter = "Оставьте включенным только один сетевой адаптер ККТ";
std::string DoctorAdapterDown(const std::string& AName);
inline constexpr const char* DoctorAdapterEnable = "Включите сетевой адаптер ККТ";
std::string DoctorAdapterWrongAddress(const std::string& AName, const std::string& AAddresses,
                                      const std::string& AExpected);
std::string DoctorAdapterGiveAddress(const std::string& AExpected);
inline constexpr const char* DoctorNoAddresses = "нет адресов";
inline constexpr const char* DoctorAdaptersUnreadable = "Не удалось получить список сетевых адаптеров: ";
// Asks for the check to be rerun with administrator rights.
inline constexpr const char* DoctorCheckRights = "Запустите проверку от имени администратора";
// relay_service
inline constexpr const char* DoctorServiceReady = "Служба ferrolink установлена, запущена и запускается с системой";
inline constexpr const char* DoctorServiceAutoStartUnknown =
    "Служба ferrolink установлена и запущена (запуск с системой узнать не удалось)";
inline constexpr const char* DoctorServiceNotAutoStart =
    "Служба ferrolink запущена, но не запускается вместе с системой";
// Gives the commands for both systems in one text; in the sc command, the space after "start="
// belongs to sc's syntax.
inline constexpr const char* DoctorServiceEnable =
    "Включите её автоматический запуск (Windows: sc config ferrolink start= auto; Linux: systemctl enable "
    "ferrolink)";
// Start commands for both systems, and a pointer to the service log if it will not start.
inline constexpr const char* DoctorServiceStart =
    "Запустите службу ferrolink (Windows: sc start ferrolink; Linux: systemctl start ferrolink) и посмотрите её "
    "журнал, если она не запускается";
inline constexpr const char* DoctorServiceStarting = "Служба ferrolink запускается";
inline constexpr const char* DoctorServiceWait = "Повторите проверку через несколько секунд";
// relay_listening
std::string DoctorRelayAnswers(const std::string& AEndpoint, long long AMilliseconds);
std::string DoctorRelayRefused(const std::string& AEndpoint);
std::string DoctorRelayTimedOut(const std::string& AEndpoint, long long ASeconds);
std::string DoctorRelayClosed(const std::string& AEndpoint);
std::string DoctorRelayWrongAnswer(const std::string& AEndpoint);
std::string DoctorRelayNetwork(const std::string& AEndpoint, const std::string& AReason);
std::string DoctorRelayListenHint(const std::string& AEndpoint);
// Reported when the register's proxy is off, so ferrolink is not in its path.
inline constexpr const char* DoctorProxyOff = "Прокси в ККТ выключен: ККТ не обращается к ferrolink";
// firewall
inline constexpr const char* DoctorFirewallNotHere =
    "Не проверяется: правило брандмауэра для ferrolink нужно только в Windows";
std::string DoctorFirewallRule(const std::string& ARule, std::int32_t APort);
inline constexpr const char* DoctorFirewallOff = "Брандмауэр Windows выключен для всех сетей";
std::string DoctorFirewallNoRule(std::int32_t APort, const std::string& AFrom);
// Names ferrolink.exe INSTALL as adding the rule, or allowing incoming connections to its port by
// hand.
inline constexpr const char* DoctorFirewallAddRule =
    "Переустановите ferrolink (ferrolink.exe INSTALL добавляет правило) или разрешите входящие подключения к её "
    "порту";
inline constexpr const char* DoctorFirewallUnreadable = "Не удалось прочитать правила брандмауэра: ";
// The fallback advice when the rules cannot be read.
inline constexpr const char* DoctorFirewallAsk = "Проверьте правило ferrolink в брандмауэре Windows вручную";
// target
std::string DoctorTargetReached(const std::string& ATarget, long long AMilliseconds);
std::string DoctorTargetRejected(const std::string& ATarget, std::uint8_t ACode);
std::string DoctorTargetHint(const std::string& ATarget);

} // namespace texts
