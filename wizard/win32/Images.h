#pragma once

#include <windows.h>

// The program's own images (wizard/resources, drawn for it), as icon resources linked into every
// program that links the windows: the application icon, the button icons and the busy indicator's
// frames. User interface thread.

enum TImage : int { imHome, imSettings, imProgress };

// The application's icon at ASize pixels (shared, never freed).
HICON ApplicationIcon(int ASize);
// AImage as an icon of ASize pixels (shared, never freed).
HICON ButtonIcon(TImage AImage, int ASize);
