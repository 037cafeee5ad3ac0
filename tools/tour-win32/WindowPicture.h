#pragma once

#include <windows.h>

#include "PngFile.h"

// A picture of a top-level window as a user would see it on a desktop: its client area as drawn
// on the screen, inside a frame and a caption bar with the window's icon, title and close box.
// Without a window manager (Xvfb) Wine draws no frame, so the frame is drawn here from the
// system's colours and caption font. The window's thread, or any thread while that one waits.
TRgbPicture PictureOfWindow(HWND AWindow);
