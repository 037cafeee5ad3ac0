/*
 * Keeps the fault plan in force by comparing the control file's stat stamp on every Current and
 * Generation call, starting in the constructor. A changed stamp triggers a re-read. A vanished
 * file restores the command line's plan, and a parsable one replaces it; either case bumps the
 * generation and tells the handler. A file that fails to parse keeps the previous plan and
 * generation but is reported, and only once, since its stamp is stored.
 */
#include "FaultControl.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "FaultOptions.h"

namespace kktemu {

TFaultControl::TFaultControl(TFaultPlan ACommandLine, std::string AControlFile, TChangeHandler AOnChange)
    : FCommandLine(std::move(ACommandLine)), FFile(std::move(AControlFile)), FOnChange(std::move(AOnChange))
{
    Check();
}

const TFaultPlan& TFaultControl::Current()
{
    Check();
    return FFromFile ? *FFromFile : FCommandLine;
}

std::uint64_t TFaultControl::Generation()
{
    Check();
    return FGeneration;
}

void TFaultControl::Check()
{
    if (FFile.empty())
        return;
    struct stat info {};
    std::optional<TFileStamp> stamp;
    if (::stat(FFile.c_str(), &info) == 0)
        stamp = TFileStamp{info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    // Device, inode, size and nanosecond mtime together catch a file replaced by rename as well as
    // one rewritten in place.
    if (stamp == FStamp)
        return;
    FStamp = stamp;

    if (!stamp) {
        FFromFile.reset();
        ++FGeneration;
        Tell("removed");
        return;
    }
    std::ifstream in(FFile);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        FFromFile = ParseFaultText(text.str());
        ++FGeneration;
        Tell("read: " + FaultArguments(text.str()));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "kkt-emulator: control file %s ignored: %s\n", FFile.c_str(), e.what());
        Tell(std::string("ignored: ") + e.what());
    }
}

void TFaultControl::Tell(std::string_view AWhat) const
{
    if (FOnChange)
        FOnChange(AWhat);
}

} // namespace kktemu
