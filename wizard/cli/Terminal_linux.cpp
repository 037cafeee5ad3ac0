/*
 * True only when isatty reports that standard error's descriptor is a terminal.
 */
#include "cli/Terminal.h"

#include <unistd.h>

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}
