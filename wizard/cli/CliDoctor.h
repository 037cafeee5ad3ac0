#pragma once

#include <atomic>
#include <ostream>

#include "cli/CliOptions.h"

// orvane-cli doctor: the whole road from the register to the outside checked link by link —
// the fiscal driver, the register, its interface settings, the PC's adapter for its USB network,
// the relay service, the relay as the register would reach it, the firewall (Windows) and, when
// asked, a host through the relay. It changes nothing: no write to the register, the adapters, the
// service or the firewall. Prints the report on AOut (plain or JSON); when AErr is a terminal, says
// which check runs. Returns 0 when no check failed, 1 otherwise. The program's main thread;
// AInterrupted ends the search and skips the checks not yet run.
int RunDoctor(const TCliOptions& AOptions, const std::atomic<bool>& AInterrupted, std::ostream& AOut,
              std::ostream& AErr);
