/*
 * Loads the program's icon resources from the running module at a square size, mapping each TImage
 * to its resource id; the busy indicator gets its first frame.
 */
#include "win32/Images.h"

#include "win32/ImageIds.h"

namespace {

HICON LoadIconResource(int AId, int ASize)
{
    // With LR_SHARED the system keeps the icon, so callers never destroy it and repeated loads are
    // cheap.
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(AId), IMAGE_ICON, ASize, ASize, LR_SHARED));
}

} // namespace

HICON ApplicationIcon(int ASize)
{
    return LoadIconResource(ORVANE_ICON_APPLICATION, ASize);
}

HICON ButtonIcon(TImage AImage, int ASize)
{
    switch (AImage) {
    case imHome:
        return LoadIconResource(ORVANE_ICON_HOME, ASize);
    case imSettings:
        return LoadIconResource(ORVANE_ICON_SETTINGS, ASize);
    case imProgress:
        return LoadIconResource(ORVANE_ICON_PROGRESS, ASize);
    }
    return nullptr;
}
