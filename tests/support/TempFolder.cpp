/*
 * Scope guards: a folder made by mkdtemp and removed with all its contents, and an environment
 * variable whose earlier value is restored, or removed if it had none.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

TTempFolder::TTempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "kkt-emu-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so pattern then holds the created path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TTempFolder::~TTempFolder()
{
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(FPath, ec);
}

TEnvironmentVariable::TEnvironmentVariable(const char* AName, const std::string& AValue) : FName(AName)
{
    if (const char* previous = std::getenv(AName))
        FPrevious = previous;
    ::setenv(AName, AValue.c_str(), 1);
}

TEnvironmentVariable::~TEnvironmentVariable()
{
    if (FPrevious)
        ::setenv(FName, FPrevious->c_str(), 1);
    else
        ::unsetenv(FName);
}
