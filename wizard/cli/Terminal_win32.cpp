/*
 * True when _isatty gives a nonzero result for the descriptor behind stderr.
 */
#include "cli/Terminal.h"

#include <io.h>
#include <stdio.h>

bool StandardErrorIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
