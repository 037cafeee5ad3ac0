#pragma once

// The resource ids of the images (ImageIds.h is read by the resource compiler too).
#define ORVANE_ICON_APPLICATION 101
#define ORVANE_ICON_HOME 102
#define ORVANE_ICON_SETTINGS 103
// The busy indicator's frames: ORVANE_ICON_PROGRESS + 0 to + design::BusyIndicatorFrames - 1.
#define ORVANE_ICON_PROGRESS 110
