#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

// A network namespace of the test's own, held by a descriptor of the test process: it goes with
// the object, or with the process if a test crashes, so nothing is left behind. Its loopback is up.
// Needs root.
class TTestNetns {
public:
    TTestNetns();

    // The path other processes open it by: /proc/<pid>/fd/<n>.
    std::string Path() const;
    // Runs AWork on a thread inside the namespace and waits for it; an exception of AWork reaches
    // the caller, a failed EXPECT in it fails the test.
    void Run(const std::function<void()>& AWork) const;
    // Runs a program inside the namespace: its exit code and what it wrote on its standard output.
    std::pair<int, std::string> Exec(const std::vector<std::string>& AArguments) const;

private:
    platform::TFileDescriptor FFd;
};

// True when the test runs as root; network namespaces and veth pairs need it.
bool RunningAsRoot();
