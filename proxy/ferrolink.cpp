/*
 * Runs the service: the arguments after the program name go to TServiceApplication, which runs a
 * Tferrolink, and any std::exception that escapes is printed to stderr with exit code 1.
 */
#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ServiceHost.h"
#include "platform/ErrorText.h"
#include "platform/ProgramVersion.h"
#include "untFerrolinkSvc.h"

int main(int argc, char** argv)
{
    try {
        TServiceApplication application(std::vector<std::string>(argv + 1, argv + argc));
        application.SetTitle("Vantrel KKT proxy service");
        application.SetVersion(platform::ProgramVersionText());
        Tferrolink service;
        return application.Run(service);
    } catch (const std::exception& e) {
        fmt::print(stderr, "ferrolink: {}\n", platform::ExceptionText(e));
        return 1;
    }
}
