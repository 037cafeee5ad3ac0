#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An RGB picture, 8 bits a channel, rows top to bottom.
struct TRgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 3 bytes
};

// Writes APicture as a PNG file (colour type RGB, no alpha). The image data is deflated in stored
// blocks: larger files, but no compression library. False when the file cannot be written.
bool WritePng(const std::string& AFileName, const TRgbPicture& APicture);
