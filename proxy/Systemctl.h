#pragma once

#include <string>
#include <vector>

// systemd's control program, run as a child process with an argument vector (never through a
// shell). Blocks the calling thread until it ends; any thread may call it.

// Runs "systemctl AArgs..." and raises EFerrolinkError with the command, how it ended and what it
// printed when it does not end with exit code 0.
void RunSystemctl(const std::vector<std::string>& AArgs);
