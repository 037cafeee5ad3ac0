#pragma once

#include <string>
#include <utility>
#include <vector>

#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"

// The rows a one-choice list shows for the work types and the Wi-Fi modes: each choice's title
// and its value as an integer, in the presenter's order. Plain values; any thread.
using TChoiceRows = std::vector<std::pair<std::string, int>>;

TChoiceRows ChoiceRows(const std::vector<TWorkTypeChoice>& AChoices);
TChoiceRows ChoiceRows(const std::vector<TWifiModeChoice>& AChoices);
