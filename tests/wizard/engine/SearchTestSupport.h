#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "EmulatorProcess.h"

// The emulator driver counted as installed for the life of the object.
class TInstalledDriver {
public:
    TInstalledDriver() { std::ofstream(FFile) << "[driver]\n"; }

private:
    TTempFolder FFolder;
    std::string FFile = FFolder.Path() + "/kassor.conf";
    TEnvironmentVariable FVariable{"KASSOR_DRIVER_CONF", FFile};
};

// Polls ACondition in real time; the limit only keeps a broken build from hanging the test.
inline bool WaitFor(const std::function<bool()>& ACondition,
                    std::chrono::milliseconds ALimit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
