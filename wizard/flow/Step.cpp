#include "flow/Step.h"

namespace {

struct TStepNames {
    const char* Name;
    const char* Caption;
};

constexpr std::array<TStepNames, StepCount> Names{{
    {"ConnectDevice", "Подключите устройство"},
    {"SearchDevice", "Поиск подключенных ККТ"},
    {"SelectWorkType", "Выберите тип работы"},
    {"SetupNCMParams", "Параметры NCM"},
    {"SetupRNDISParams", "Параметры RNDIS"},
    {"SetupEthernetParams", "Параметры Ethernet"},
    {"WorkProgress", "Дождитесь окончания настройки ККТ"},
    {"CheckProxy", "Проверка состояния службы ferrolink (Socks5 сервер)"},
    {"SelectWifiMode", "Настройка Wi-Fi модуля"},
    {"SetupWifiPoint", "Параметры точки доступа Wi-Fi"},
    {"SetupWifiParams", "ПараметрыWi-Fi"},
}};

} // namespace

const char* StepCaption(TStep AStep)
{
    return Names.at(StepIndex(AStep)).Caption;
}

const char* StepName(TStep AStep)
{
    return Names.at(StepIndex(AStep)).Name;
}
