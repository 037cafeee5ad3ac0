#pragma once

#include <atomic>

// Ctrl+C, or a stop from a script, sets AStop so that a search ends or the setup task stops
// cleanly (the driver's link closed, the outcome printed) instead of the process dying. The flag
// is set from a signal handler or the system's console thread; it must live as long as the process.
void WatchStopSignals(std::atomic<bool>& AStop);
