#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/untController.h"
#include "flow/Step.h"

// Which page follows which: one table of rows, read in order, the first row that matches the
// page being left and the controller's choices giving the next page. A page's Next only checks
// and stores what the engineer chose; the move itself is the table's. Plain data; any thread.

// What a row asks of the controller; an empty field matches anything.
struct TStepCondition {
    std::optional<TWorkType> WorkType;
    std::optional<std::int32_t> WifiMode;
    // The proxy box of the work type's interface.
    std::optional<bool> Proxy;
};

struct TStepRow {
    TStep From;
    TStepCondition When;
    TStep To;
    // The engineer confirms the settings before the move (the settings are applied next).
    bool Confirm = false;
};

// The rows of the wizard, in the order they are tried.
std::span<const TStepRow> StepRows();

// The move from AFrom with the choices in AController. Raises EOrvaneError naming the page when no
// row matches: a flow without a way on is a fault to see, not a jump to the first page.
const TStepRow& NextStepRow(TStep AFrom, const TController& AController);

// The pages an engineer passes from AFrom up to, not including, ATo with the choices in
// AController, in order: what a front end without pages (orvane-cli) asks to know which of its
// settings a road takes. Raises as NextStepRow does, and when the road never reaches ATo.
std::vector<TStep> StepRoad(TStep AFrom, TStep ATo, const TController& AController);
