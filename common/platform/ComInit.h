#pragma once

// COM initialised for the calling thread for the life of the guard: every thread that talks to
// the fiscal driver or to the adapter configuration holds one. On Linux there is no COM and the
// guard does nothing. A guard belongs to the thread that made it and must be destroyed there.

namespace platform {

enum TComApartment {
    caSingleThreaded, // the driver's threads
    caMultiThreaded,  // the adapter configuration
};

class TComInit {
public:
    // ARaiseOnFailure: a failed initialisation raises std::runtime_error; otherwise it is
    // ignored (and nothing is released at the end).
    explicit TComInit(TComApartment AApartment, bool ARaiseOnFailure = true);
    ~TComInit();

    TComInit(const TComInit&) = delete;
    TComInit& operator=(const TComInit&) = delete;

    bool Initialised() const { return FInitialised; }

private:
    bool FInitialised = false;
};

} // namespace platform
