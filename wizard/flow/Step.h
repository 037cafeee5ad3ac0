#pragma once

#include <array>
#include <cstdint>

// The wizard's pages as steps of its flow, in the order the main window holds them (a step's
// value is its page index). Plain values; any thread.

enum class TStep : std::uint8_t {
    stConnectDevice,
    stSearchDevice,
    stSelectWorkType,
    stSetupNCMParams,
    stSetupRNDISParams,
    stSetupEthernetParams,
    stWorkProgress,
    stCheckProxy,
    stSelectWifiMode,
    stSetupWifiPoint,
    stSetupWifiParams,
};

inline constexpr std::size_t StepCount = 11;
inline constexpr TStep FirstStep = TStep::stConnectDevice;

inline constexpr std::array<TStep, StepCount> AllSteps{
    TStep::stConnectDevice,    TStep::stSearchDevice,        TStep::stSelectWorkType,  TStep::stSetupNCMParams,
    TStep::stSetupRNDISParams, TStep::stSetupEthernetParams, TStep::stWorkProgress,    TStep::stCheckProxy,
    TStep::stSelectWifiMode,   TStep::stSetupWifiPoint,      TStep::stSetupWifiParams,
};

constexpr std::size_t StepIndex(TStep AStep)
{
    return static_cast<std::size_t>(AStep);
}

// The page title the caption bar shows on AStep.
const char* StepCaption(TStep AStep);
// The step's name for messages and logs ("SelectWorkType").
const char* StepName(TStep AStep);
