#pragma once

#include "shell/OrvaneError.h"

// The silent abort: a page raises it to cancel a move without a message (the user declined a
// question, nothing was chosen). Whoever shows errors lets it pass unseen. Any thread.
class EAbort : public EOrvaneError {
public:
    EAbort() : EOrvaneError("Operation aborted") {}
};

[[noreturn]] inline void Abort()
{
    throw EAbort();
}
