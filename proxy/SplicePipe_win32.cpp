#include "SplicePipe.h"

// No splicing here: every direction copies.

bool TSplicePipe::Take()
{
    return false;
}

void TSplicePipe::GiveBack()
{
}

ssize_t TSplicePipe::Fill(asio::ip::tcp::socket&)
{
    return -1;
}

ssize_t TSplicePipe::Drain(asio::ip::tcp::socket&)
{
    return -1;
}
