// orvane: the set-up wizard's program block.
#include <QApplication>

#include "shell/UiText.h"
#include "shell/fmuMain.h"

namespace {

constexpr int WindowFontSize = 11;

} // namespace

int main(int argc, char* argv[])
{
    QApplication Application(argc, argv);
    QApplication::setFont(UiFont("Tahoma", WindowFontSize));
    int Result = 0;
    {
        // The window lives inside this block so it is destroyed before QApplication.
        TfmMain Main;
        Main.show();
        Result = QApplication::exec();
    }
    return Result;
}
