// Writes one Info line to the log file named on the command line and prints the ANSI code page
// it wrote in: lets tests run the log in a process whose locale they choose.
#include "log/LogFile.h"
#include "platform/AnsiCodePage.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <log file> <text>\n", argv[0]);
        return 2;
    }
    GlobalLogFile().SetFileName(argv[1]);
    GlobalLogFile().SetEnabled(true);
    GlobalLogFile().Info(argv[2]);
    std::printf("%s", platform::AnsiCodePageName().c_str());
    return 0;
}
