#include "platform/ComInit.h"

namespace platform {

// No COM here: the guard counts as initialised so that code above it runs unchanged.
TComInit::TComInit(TComApartment, bool) : FInitialised(true)
{
}

TComInit::~TComInit() = default;

} // namespace platform
