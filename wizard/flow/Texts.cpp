#include "flow/Texts.h"

#include "core/VersionInfo.h"

namespace texts {

std::string WindowTitle()
{
    return WindowTitlePrefix + FileVersionText() + " (" + PlatformBitsText() + ")";
}

std::string DriverMissing(const std::string& AMinimumVersion)
{
    return "Внимание! Не установлен драйвер ФР\r\nДля корректной работы установите драйвер версии не ниже " +
           AMinimumVersion + " и перезапустите приложение";
}

std::string DriverTooOld(const std::string& AMinimumVersion)
{
    return "Внимание! Установленная версия драйвера ФР меньше минимальной\r\nДля корректной работы необходима версия "
           "не ниже " +
           AMinimumVersion;
}

std::string AdapterDefaultChoice(const std::string& AProposal)
{
    return "Сконфигурировать адаптер параметрами по умолчанию  (IP:" + AProposal + ")";
}

std::string FirmwareLine(const std::string& ADate, const std::string& AVersion)
{
    return "Версия прошивки: " + ADate + " [" + AVersion + "]";
}

std::string DeviceLine(const std::string& ADescription, const std::string& ASerialNumber)
{
    return ADescription + ", зав. номер " + ASerialNumber;
}

const char* OfferExplanation(TDeviceType AType)
{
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
    return AWhat + ": ККТ хранит не более " + std::to_string(AMaxBytes) + " байт в кодировке UTF-8";
}

std::string WifiTextNotUtf8(const std::string& AWhat)
{
    return AWhat + ": текст не в кодировке UTF-8, ККТ хранит только UTF-8";
}

// orvane-cli.

std::string CliWorkTypeNotOffered(TWorkType AType)
{
    return std::string("Этот тип ККТ не предлагает интерфейс ") + ::WorkTypeTitle(AType);
}

} // namespace texts
