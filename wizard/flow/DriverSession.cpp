/*
 * Builds a flow session over the process's global controller and driver, and frees the driver when
 * this owner is destroyed.
 */
#include "flow/DriverSession.h"

#include "engine/untDriver.h"

TDriverSession::~TDriverSession()
{
    FreeDriver();
}

void TDriverSession::Make()
{
    CreateDriver();
}

TWizardSession TDriverSession::Session()
{
    return TWizardSession{::Controller(),
                          [this]() -> TKassor& {
                              // Make runs on every access to the driver, not only the first.
                              Make();
                              return ::Driver();
                          },
                          [] { return DriverAssigned(); }};
}
