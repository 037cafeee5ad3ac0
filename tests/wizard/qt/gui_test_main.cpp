// The window tests' main: a QApplication on the offscreen platform around Google Test.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "qt/UiText.h"

int main(int argc, char* argv[])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    constexpr int WindowFontSize = 11;
    QApplication Application(argc, argv);
    QApplication::setFont(UiFont("Tahoma", WindowFontSize));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
