/*
 * Keeps an ordered list of index entries and writes them out as one HTML page. An entry is either
 * a picture with a file name or a road heading without one. Picture numbers each file from a
 * counter that rises on every call, saved or not. So the first picture named "main" becomes
 * "01-main.png", and a hundredth one becomes "100-main.png".
 */
#include "TourRecorder.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "WindowPicture.h"

namespace {

// Escapes the four characters that matter in element text and quoted attributes. Other bytes,
// UTF-8 included, pass through unchanged to match the page's charset.
std::string HtmlText(const std::string& AText)
{
    std::string out;
    for (const char c : AText) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

TTourRecorder::TTourRecorder(std::string AFolder) : FFolder(std::move(AFolder))
{
}

bool TTourRecorder::Picture(HWND AWindow, const std::string& AName, const std::string& ACaption)
{
    const auto file = fmt::format("{:02}-{}.png", ++FCount, AName);
    const auto picture = PictureOfWindow(AWindow);
    // PictureOfWindow returns a zero-width picture when it cannot draw, and this counts as not
    // saved without writing any file.
    const bool saved = picture.Width > 0 && WritePng(FFolder + "/" + file, picture);
    if (!saved)
        std::fprintf(stderr, "tour: cannot save %s\n", file.c_str());
    // The entry is listed whether or not the file was saved.
    FEntries.push_back({file, ACaption});
    std::printf("  picture %s: %s\n", file.c_str(), ACaption.c_str());
    std::fflush(stdout);
    return saved;
}

void TTourRecorder::Road(const std::string& ATitle)
{
    FEntries.push_back({"", ATitle});
    std::printf("road: %s\n", ATitle.c_str());
    std::fflush(stdout);
}

void TTourRecorder::WriteIndex() const
{
    // Overwrites any earlier index and lists the entries in the order they were added.
    std::ofstream out(IndexPath());
    out << "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>orvane.exe: the tour</title>\n"
           "<style>body{font-family:sans-serif} figure{margin:0 0 24px 0}</style>"
           "</head><body>\n<h1>orvane.exe: the tour (Wine)</h1>\n";
    for (const auto& entry : FEntries) {
        if (entry.File.empty())
            out << "<h2>" << HtmlText(entry.Caption) << "</h2>\n";
        else
            out << "<figure><figcaption>" << HtmlText(entry.File) << ": " << HtmlText(entry.Caption)
                << "</figcaption><img src=\"" << HtmlText(entry.File) << "\"></figure>\n";
    }
    out << "</body></html>\n";
}
