#pragma once

#include <optional>
#include <string>

// A temporary folder and an environment variable, each for the life of an object: what tests of
// every folder set up around the code they run. Neither is shared between threads.

// A folder of its own under the system's temporary folder, removed with the object.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// An environment variable set for the life of the object; the value it had before (or its absence)
// comes back with the object's end, so that nested ones unwind.
class TEnvironmentVariable {
public:
    TEnvironmentVariable(const char* AName, const std::string& AValue);
    ~TEnvironmentVariable();
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
    const char* FName;
    std::optional<std::string> FPrevious;
};
