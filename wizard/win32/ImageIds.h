#pragma once

// The resource ids of the images (ImageIds.h is read by the resource compiler too).
#define ORVANE_ICON_APPLICATION 101
#define ORVANE_ICON_HOME 102
#define ORVANE_ICON_SETTINGS 103
// The busy indicator's steps: ORVANE_ICON_PROGRESS + 0 to + 7.
#define ORVANE_ICON_PROGRESS 110
#define ORVANE_PROGRESS_STEPS 8
