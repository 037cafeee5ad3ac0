#pragma once

#include "core/OrvaneError.h"

// The silent abort: a page raises it to cancel a move without a message (the user declined a
// question, nothing was chosen), and a background task's stop check raises it to end the task's
// body. Whoever shows errors lets it pass unseen. Any thread.
class EAbort : public EOrvaneError {
public:
    EAbort() : EOrvaneError("Операция отменена") {}
};

[[noreturn]] inline void Abort()
{
    throw EAbort();
}
