#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The wizard's pages as steps of its flow, listed once. The enumeration, the count, the list of
// all steps, the names and the captions are expanded from ORVANE_STEPS; every place that must
// handle each page (the presenters, both windows' pages) does so in a switch over TStep without a
// default, so a step added here and missed there does not build. Plain values; any thread.
//
// ORVANE_STEPS(STEP) expands STEP(Name, Id, Caption) for each page, in the order the main window
// holds them (a step's index is its place in this list):
//   Name     the step's name: the enumerator is st<Name>, StepName gives "<Name>";
//   Id       the page's own number, which what finds a page from outside relies on (the Windows
//            page window's control id): unique, never renumbered nor reused; a new page takes
//            the next unused one, wherever it stands in the list;
//   Caption  the page title the caption bar shows.

#define ORVANE_STEPS(STEP)                                                     \
    STEP(ConnectDevice, 0, "Подключите устройство")                            \
    STEP(SearchDevice, 1, "Поиск подключенных ККТ")                            \
    STEP(SelectWorkType, 2, "Выберите тип работы")                             \
    STEP(SetupNCMParams, 3, "Параметры NCM")                                   \
    STEP(SetupRNDISParams, 4, "Параметры RNDIS")                               \
    STEP(SetupEthernetParams, 5, "Параметры Ethernet")                         \
    STEP(WorkProgress, 6, "Дождитесь окончания настройки ККТ")                 \
    STEP(CheckProxy, 7, "Проверка состояния службы ferrolink (Socks5 сервер)") \
    STEP(SelectWifiMode, 8, "Настройка Wi-Fi модуля")                          \
    STEP(SetupWifiPoint, 9, "Параметры точки доступа Wi-Fi")                   \
    STEP(SetupWifiParams, 10, "ПараметрыWi-Fi")

enum class TStep : std::uint8_t {
#define ORVANE_STEP_ENUMERATOR(Name, Id, Caption) st##Name,
    ORVANE_STEPS(ORVANE_STEP_ENUMERATOR)
#undef ORVANE_STEP_ENUMERATOR
};

inline constexpr std::array AllSteps{
#define ORVANE_STEP_VALUE(Name, Id, Caption) TStep::st##Name,
    ORVANE_STEPS(ORVANE_STEP_VALUE)
#undef ORVANE_STEP_VALUE
};

inline constexpr std::size_t StepCount = AllSteps.size();
inline constexpr TStep FirstStep = AllSteps.front();

// The step's place in the list: the index of its entry in arrays kept per step.
constexpr std::size_t StepIndex(TStep AStep)
{
    return static_cast<std::size_t>(AStep);
}

// The pages' own numbers (see Id above), in the steps' order; header-only, for the tools that
// find a page window from outside without linking the flow.
inline constexpr std::array<int, StepCount> StepIds{
#define ORVANE_STEP_ID(Name, Id, Caption) Id,
    ORVANE_STEPS(ORVANE_STEP_ID)
#undef ORVANE_STEP_ID
};

constexpr int StepId(TStep AStep)
{
    return StepIds.at(StepIndex(AStep));
}
// The page title the caption bar shows on AStep.
const char* StepCaption(TStep AStep);
// The step's name for messages and logs ("SelectWorkType").
const char* StepName(TStep AStep);
