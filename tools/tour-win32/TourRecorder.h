#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Saves pictures of windows into one folder, numbered in the order taken, and writes index.html
// listing them under the roads' headings with a caption each. Main thread only.
class TTourRecorder {
public:
    explicit TTourRecorder(std::string AFolder);

    // Saves a picture of AWindow (a top-level window, framed) as "<NN>-<AName>.png" and lists it
    // under ACaption in the index. False when the file could not be written.
    bool Picture(HWND AWindow, const std::string& AName, const std::string& ACaption);
    // A heading in the index before the road's pictures.
    void Road(const std::string& ATitle);
    void WriteIndex() const;

    std::string IndexPath() const { return FFolder + "/index.html"; }

private:
    struct TEntry {
        std::string File; // empty for a road heading
        std::string Caption;
    };
    std::string FFolder;
    std::vector<TEntry> FEntries;
    int FCount = 0;
};
