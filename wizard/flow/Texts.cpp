/*
 * Builds the texts that need values put into them. The wizard page texts are joined with
 * std::string +, and the doctor lines with fmt::format. Three switches map a device family, a
 * Wi-Fi mode and a SOCKS5 reply code to fixed text, each with a fallback for values they do not
 * name. Nothing here keeps state, so any thread may call these.
 */
#include "flow/Texts.h"

#include <fmt/format.h>

#include "core/VersionInfo.h"

namespace texts {

std::string WindowTitle()
{
    // Joins the prefix (its trailing space separates it from the version), FileVersionText, and
    // PlatformBitsText in brackets: with version V and bits B the title reads "Vantrel orvane V
    // (B)".
    return WindowTitlePrefix + FileVersionText() + " (" + PlatformBitsText() + ")";
}

std::string DriverMissing(const std::string& AMinimumVersion)
{
    // The minimum version sits in the middle of the second line, so the text is split around it;
    // \r\n breaks the message into two lines.
    return "Внимание! Не установлен драйвер ФР\r\nДля корректной работы установите драйвер версии не ниже " +
           AMinimumVersion + " и перезапустите приложение";
}

std::string DriverTooOld(const std::string& AMinimumVersion)
{
    // The literals split over two lines are joined at compile time into one, so only two + remain
    // and the version closes the text.
    return "Внимание! Установленная версия драйвера ФР меньше минимальной\r\nДля корректной работы необходима версия "
           "не ниже " +
           AMinimumVersion;
}

std::string AdapterDefaultChoice(const std::string& AProposal)
{
    // The proposed address follows "IP:" with no space and is closed by the bracket.
    return "Сконфигурировать адаптер параметрами по умолчанию  (IP:" + AProposal + ")";
}

std::string FirmwareLine(const std::string& ADate, const std::string& AVersion)
{
    // With date D and version 7 this gives "Версия прошивки: D [7]".
    return "Версия прошивки: " + ADate + " [" + AVersion + "]";
}

std::string DeviceLine(const std::string& ADescription, const std::string& ASerialNumber)
{
    return ADescription + ", зав. номер " + ASerialNumber;
}

const char* OfferExplanation(TDeviceType AType)
{
    // Each known family gets two lines joined by \r\n: the USB network kinds first, then the
    // interfaces that need hardware in the register; only dtW names Wi-Fi. dtUnknown breaks to the
    // empty string below, as does any value outside these enumerators.
    switch (AType) {
    case dtNXP:
        return "*RNDIS обеспечивает TCP/IP соединение по USB интерфейсу\r\n"
               "*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ";
    case dtMH:
        return "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\r\n"
               "*Ethernet требует наличия соответствующего интерфейса в настраиваемой ККТ";
    case dtW:
        return "*NCM и RNDIS обеспечивают TCP/IP соединение по USB интерфейсу\r\n"
               "*Ethernet и Wifi требуют наличия соответствующего интерфейса в настраиваемой ККТ";
    case dtUnknown:
        break;
    }
    return "";
}

const char* WifiModeTitle(std::int32_t AMode)
{
    // Only the four WiFiMode constants have a title; any other mode gives an empty row text rather
    // than an error.
    switch (AMode) {
    case WiFiModePowerSaving:
        return "Wi-Fi в режиме энергосбережения (рекомендуется)";
    case WiFiModeNoPowerSaving:
        return "Wi-Fi без режима энергосбережения (для старых роутеров)";
    case WiFiModeAccessPoint:
        return "Wi-Fi в режиме точки доступа (раздача Wi-Fi)";
    case WiFiModeOff:
        return "Выключить Wi-Fi";
    default:
        return "";
    }
}

// The Wi-Fi network page's limits.

std::string WifiTextTooLong(const std::string& AWhat, std::size_t AMaxBytes)
{
    // The limit is printed in bytes through std::to_string; AWhat, such as texts::WifiNameWhat,
    // leads the text.
    return AWhat + ": ККТ хранит не более " + std::to_string(AMaxBytes) + " байт в кодировке UTF-8";
}

std::string WifiTextNotUtf8(const std::string& AWhat)
{
    return AWhat + ": текст не в кодировке UTF-8, ККТ хранит только UTF-8";
}

// orvane-cli.

std::string CliWorkTypeNotOffered(TWorkType AType)
{
    // The std::string wrapper makes + append to a string rather than to a pointer; the leading ::
    // picks the global WorkTypeTitle.
    return std::string("Этот тип ККТ не предлагает интерфейс ") + ::WorkTypeTitle(AType);
}

// orvane-cli doctor.

std::string DoctorFailures(std::size_t ACount)
{
    // From here on fmt::format fills each {} in order with the arguments after the pattern.
    return fmt::format("Не пройдено проверок: {}", ACount);
}

std::string DoctorChecking(const std::string& ACheck)
{
    return fmt::format("Проверка {} ...", ACheck);
}

std::string DoctorSkippedAfter(const std::string& ACheck)
{
    return fmt::format("Не проверялось: не пройдена проверка {}", ACheck);
}

std::string DoctorDriverVersion(const std::string& AInstalled, const std::string& AMinimum)
{
    return fmt::format("Драйвер ФР версии {} (нужна не ниже {})", AInstalled, AMinimum);
}

std::string DoctorDriverTooOld(const std::string& AInstalled, const std::string& AMinimum)
{
    return fmt::format("Версия драйвера ФР {} меньше минимальной {}", AInstalled, AMinimum);
}

std::string DoctorDriverInstall(const std::string& AMinimum)
{
    return fmt::format("Установите драйвер ФР версии не ниже {}", AMinimum);
}

std::string DoctorRegisterFound(const std::string& AModel, const std::string& ASerialNumber,
                                const std::string& AFirmware, const std::string& ADate, std::int32_t ABuild,
                                const std::string& AConnection)
{
    // Six values fill six placeholders in this order: model, serial number, firmware, its date,
    // build number, connection.
    return fmt::format("{}, ЗН {}, прошивка {} от {}, сборка {} ({})", AModel, ASerialNumber, AFirmware, ADate, ABuild,
                       AConnection);
}

std::string DoctorRegisterNoAnswer(const std::string& AConnection, const std::string& AError)
{
    return fmt::format("ККТ ({}) не отвечает: {}", AConnection, AError);
}

std::string DoctorSeveralRegisters(std::size_t ACount, const std::string& AChecked)
{
    return fmt::format("Найдено ККТ: {}; проверяется первая: {}", ACount, AChecked);
}

std::string DoctorSettings(TWorkType AType, bool AStatic, const std::string& AAddress, const std::string& AMask,
                           const std::string& AGateway, bool AProxy, const std::string& AProxyAddress,
                           std::int32_t AProxyPort)
{
    // The proxy part is formatted first, and only when AProxy is set: with address A and port 1080
    // it reads "включен, A:1080". The std::string around "выключен" gives both branches of ?: the
    // same type. AStatic chooses between "статический адрес" and "DHCP".
    return fmt::format("{}: {}, IP {}, маска {}, шлюз {}, прокси {}", WorkTypeTitle(AType),
                       AStatic ? "статический адрес" : "DHCP", AAddress, AMask, AGateway,
                       AProxy ? fmt::format("включен, {}:{}", AProxyAddress, AProxyPort) : std::string("выключен"));
}

std::string DoctorNotUsbNetwork(TWorkType AType)
{
    return fmt::format("Не проверяется: ККТ работает через {}, а не через USB-сеть", WorkTypeTitle(AType));
}

std::string DoctorAdapterOk(const std::string& AName, const std::string& AAddress)
{
    return fmt::format("{}: включен, адрес {}", AName, AAddress);
}

std::string DoctorNoAdapter(const std::string& AKind)
{
    return fmt::format("Сетевой адаптер ККТ (\"{}\") не обнаружен в системе", AKind);
}

std::string DoctorAdapterCable(TWorkType AType)
{
    return fmt::format("Проверьте USB-кабель и что ККТ включена и перезагружена в режиме {}", WorkTypeTitle(AType));
}

std::string DoctorSeveralAdapters(const std::string& ANames)
{
    return fmt::format("Обнаружено более одного сетевого адаптера ККТ: {}", ANames);
}

std::string DoctorAdapterDown(const std::string& AName)
{
    return fmt::format("{}: адаптер выключен", AName);
}

std::string DoctorAdapterWrongAddress(const std::string& AName, const std::string& AAddresses,
                                      const std::string& AExpected)
{
    // AAddresses is printed as given, then AExpected, the address the register uses to reach the
    // PC.
    return fmt::format("{}: {}, а ККТ обращается к ПК по адресу {}", AName, AAddresses, AExpected);
}

std::string DoctorAdapterGiveAddress(const std::string& AExpected)
{
    return fmt::format("Дайте адаптеру адрес {} (мастер orvane или orvane-cli setup) или настройте ККТ заново",
                       AExpected);
}

std::string DoctorRelayAnswers(const std::string& AEndpoint, long long AMilliseconds)
{
    // The time is printed as a bare number followed by "мс".
    return fmt::format("ferrolink на {} отвечает по SOCKS5 ({} мс)", AEndpoint, AMilliseconds);
}

std::string DoctorRelayRefused(const std::string& AEndpoint)
{
    return fmt::format("{}: соединение отклонено, на этом адресе и порту никто не слушает", AEndpoint);
}

std::string DoctorRelayTimedOut(const std::string& AEndpoint, long long ASeconds)
{
    // Unlike DoctorRelayAnswers, this one takes whole seconds.
    return fmt::format("{}: нет ответа за {} с", AEndpoint, ASeconds);
}

std::string DoctorRelayClosed(const std::string& AEndpoint)
{
    return fmt::format("{}: соединение закрыто без ответа", AEndpoint);
}

std::string DoctorRelayWrongAnswer(const std::string& AEndpoint)
{
    return fmt::format("{}: ответ не по протоколу SOCKS5 без авторизации", AEndpoint);
}

std::string DoctorRelayNetwork(const std::string& AEndpoint, const std::string& AReason)
{
    // AReason is printed unchanged after the endpoint.
    return fmt::format("{}: {}", AEndpoint, AReason);
}

std::string DoctorRelayListenHint(const std::string& AEndpoint)
{
    // The two literals form one pattern; its single {} takes AEndpoint.
    return fmt::format("ferrolink должна слушать {}, как записано в ККТ: проверьте ServerPort и ListenAddress в "
                       "ferrolink.ini и перезапустите службу",
                       AEndpoint);
}

std::string DoctorFirewallRule(const std::string& ARule, std::int32_t APort)
{
    return fmt::format("Правило \"{}\" разрешает входящие подключения к порту {}", ARule, APort);
}

std::string DoctorFirewallNoRule(std::int32_t APort, const std::string& AFrom)
{
    return fmt::format("Ни одно правило брандмауэра не разрешает входящие подключения к порту {} с адреса {}", APort,
                       AFrom);
}

namespace {

const char* SocksReplyText(std::uint8_t ACode)
{
    // Only codes 1 to 8 have a text; 0 and every code above 8 fall to "неизвестный ответ". Kept in
    // an unnamed namespace, so it serves only DoctorTargetRejected in this file.
    switch (ACode) {
    case 1:
        return "общий сбой";
    case 2:
        return "запрещено правилами";
    case 3:
        return "сеть недоступна";
    case 4:
        return "узел недоступен";
    case 5:
        return "соединение отклонено";
    case 6:
        return "истекло время ожидания";
    case 7:
        return "команда не поддерживается";
    case 8:
        return "тип адреса не поддерживается";
    default:
        return "неизвестный ответ";
    }
}

} // namespace

std::string DoctorTargetReached(const std::string& ATarget, long long AMilliseconds)
{
    return fmt::format("Соединение с {} через ferrolink установлено за {} мс", ATarget, AMilliseconds);
}

std::string DoctorTargetRejected(const std::string& ATarget, std::uint8_t ACode)
{
    // fmt prints std::uint8_t as a number, so code 5 gives "...: соединение отклонено (код 5)".
    return fmt::format("ferrolink не смогла соединиться с {}: {} (код {})", ATarget, SocksReplyText(ACode), ACode);
}

std::string DoctorTargetHint(const std::string& ATarget)
{
    // Points the engineer to the PC's own access to the target and to ferrolink's log.
    return fmt::format("Проверьте, что у ПК есть доступ к {} (сеть, прокси, брандмауэр сети), и журнал ferrolink",
                       ATarget);
}

} // namespace texts
