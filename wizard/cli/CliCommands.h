#pragma once

#include <atomic>
#include <ostream>

#include "cli/CliOptions.h"

// orvane-cli's commands over the wizard's engine: the same search engines, identification, driver
// routines and setup task as the wizard's pages, with their texts. Run on the program's main
// thread; AInterrupted (set from a signal handler) ends a search or stops the setup task the way
// the pages' stop buttons do. Each returns the program's exit status.
int RunCliCommand(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
                  std::ostream& AErr);
