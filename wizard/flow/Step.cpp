#include "flow/Step.h"

#include <algorithm>

namespace {

struct TStepEntry {
    const char* Name;
    int Id;
    const char* Caption;
};

constexpr std::array<TStepEntry, StepCount> Entries{{
#define ORVANE_STEP_ENTRY(Name, Id, Caption) {#Name, Id, Caption},
    ORVANE_STEPS(ORVANE_STEP_ENTRY)
#undef ORVANE_STEP_ENTRY
}};

constexpr bool IdsUnique()
{
    for (std::size_t i = 0; i < Entries.size(); ++i)
        for (std::size_t j = i + 1; j < Entries.size(); ++j)
            if (Entries.at(i).Id == Entries.at(j).Id)
                return false;
    return std::all_of(Entries.begin(), Entries.end(), [](const TStepEntry& AEntry) { return AEntry.Id >= 0; });
}

static_assert(IdsUnique(), "every page keeps a number of its own");

} // namespace

int StepId(TStep AStep)
{
    return Entries.at(StepIndex(AStep)).Id;
}

const char* StepCaption(TStep AStep)
{
    return Entries.at(StepIndex(AStep)).Caption;
}

const char* StepName(TStep AStep)
{
    return Entries.at(StepIndex(AStep)).Name;
}
