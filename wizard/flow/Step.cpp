/*
 * Builds per-step name and caption tables from ORVANE_STEPS and checks at compile time that the
 * pages' numbers are unique and not negative. Lookups index the table by StepIndex.
 */
#include "flow/Step.h"

#include <algorithm>

namespace {

struct TStepEntry {
    const char* Name;
    const char* Caption;
};

// Entries follow ORVANE_STEPS' order, the same as the enumerators, so StepIndex finds a step's
// entry directly.
constexpr std::array<TStepEntry, StepCount> Entries{{
#define ORVANE_STEP_ENTRY(Name, Id, Caption) {#Name, Caption},
    ORVANE_STEPS(ORVANE_STEP_ENTRY)
#undef ORVANE_STEP_ENTRY
}};

// Compares every pair; with 11 steps that is 55 comparisons, all at compile time.
constexpr bool IdsUnique()
{
    for (std::size_t i = 0; i < StepIds.size(); ++i)
        for (std::size_t j = i + 1; j < StepIds.size(); ++j)
            if (StepIds.at(i) == StepIds.at(j))
                return false;
    return std::all_of(StepIds.begin(), StepIds.end(), [](int AId) { return AId >= 0; });
}

static_assert(IdsUnique(), "every page keeps a number of its own");

} // namespace

const char* StepCaption(TStep AStep)
{
    // at() raises std::out_of_range for a value outside the list.
    return Entries.at(StepIndex(AStep)).Caption;
}

const char* StepName(TStep AStep)
{
    return Entries.at(StepIndex(AStep)).Name;
}
