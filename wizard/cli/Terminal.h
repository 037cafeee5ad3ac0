#pragma once

// Whether the program's standard error is a terminal (a person watching), not a file or a pipe.
// Any thread.
bool StandardErrorIsTerminal();
