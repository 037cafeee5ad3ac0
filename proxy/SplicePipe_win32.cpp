#include "SplicePipe.h"

// No splicing here: every direction copies.

bool TSplicePipe::Take()
{
    return false;
}

void TSplicePipe::GiveBack()
{
}

ssize_t TSplicePipe::Fill(TRelaySocket&)
{
    return -1;
}

ssize_t TSplicePipe::Drain(TRelaySocket&)
{
    return -1;
}
