// orvane: the set-up wizard's program block.
#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/VersionInfo.h"
#include "platform/ComInit.h"
#include "qt/UiText.h"
#include "qt/fmuMain.h"

namespace {

constexpr const char* HelpText =
    "orvane: the set-up wizard that puts a fiscal cash register (ККТ) on the network through the\n"
    "fiscal driver.\n"
    "Usage: orvane [OPTIONS] [Qt options]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   print this help and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are passed to Qt; orvane-cli does the same work\n"
    "from a terminal.\n";

// --help and --version are answered before the QApplication exists, so that they need no display
// and no Qt plugin; anything else is Qt's.
std::optional<int> AnswerInformationSwitch(int AArgc, char** AArgv)
{
    for (int i = 1; i < AArgc; ++i) {
        if (std::strcmp(AArgv[i], "--help") == 0 || std::strcmp(AArgv[i], "-h") == 0) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (std::strcmp(AArgv[i], "--version") == 0) {
            std::printf("%s\n", FileVersionText().c_str());
            return 0;
        }
    }
    return std::nullopt;
}

// With ORVANE_BENCH_FIRST_PAINT set, the program ends once its main window has painted for the
// first time, after printing the wall-clock time of that moment ("first-paint <ns since 1970>"):
// bench/wizard-first-paint.sh measures the start-up with it.
constexpr const char* FirstPaintVariable = "ORVANE_BENCH_FIRST_PAINT";
constexpr long long NanosecondsPerSecond = 1000000000LL;

class TFirstPaintExit final : public QObject {
protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            // After this paint and the flush of the window's picture to the screen.
            QMetaObject::invokeMethod(
                this,
                [] {
                    timespec now{};
                    std::timespec_get(&now, TIME_UTC);
                    std::printf("first-paint %lld\n", now.tv_sec * NanosecondsPerSecond + now.tv_nsec);
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        return QObject::eventFilter(AObject, AEvent);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (const auto exitCode = AnswerInformationSwitch(argc, argv))
        return *exitCode;
    // The shared driver is created on this thread; Qt may have set up COM here already, which
    // is fine.
    const platform::TComInit com(platform::caSingleThreaded, false);
    QApplication application(argc, argv);
    QApplication::setFont(UiFont(design::WindowFont));
    int result = 0;
    {
        TfmMain main;
        TFirstPaintExit firstPaint;
        if (std::getenv(FirstPaintVariable))
            main.installEventFilter(&firstPaint);
        main.show();
        result = QApplication::exec();
    }
    return result;
}
