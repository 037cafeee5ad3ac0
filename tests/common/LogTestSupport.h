#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

// The header of a log line: "[dd.mm.yyyy hh:mm:ss.zzz] [thread id, eight digits or more] ".
inline const std::string LogHeaderPattern = R"(\[\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}\.\d{3}\] \[\d{8,}\] )";

// The text after the header of each line of a log; a line without a proper header or without
// CR LF at its end fails the test.
inline std::vector<std::string> LogTexts(const std::string& AContent)
{
    static const std::regex Line(LogHeaderPattern + "([^\r\n]*)");
    std::vector<std::string> Texts;
    std::size_t Pos = 0;
    while (Pos < AContent.size()) {
        const auto End = AContent.find("\r\n", Pos);
        if (End == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << AContent.substr(Pos);
            break;
        }
        const std::string Text = AContent.substr(Pos, End - Pos);
        std::smatch Match;
        if (std::regex_match(Text, Match, Line))
            Texts.push_back(Match[1]);
        else
            ADD_FAILURE() << "malformed line: " << Text;
        Pos = End + 2;
    }
    return Texts;
}
