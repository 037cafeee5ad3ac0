#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kktlink/LinkProtocol.h"

// The journal of every command the register received, one line each, written as it happens:
//   <n> <command> [arguments] result=<code>|none
// n counts from 1; arguments are "table=T row=R field=F" for table access, "value=V" for a
// written value (a string in double quotes with \", \\, \n and \r escaped and a byte that is not
// part of a UTF-8 character written as \xNN), "param=N", "date=YYYY-MM-DD",
// "time=HH:MM:SS"; result=none marks a command left unanswered. An unknown command appears as
// "Unknown(0xNNNN)". A line "control <what>" between them, not counted, says when a change of
// the control file was taken up.
namespace kktemu {

// The command and its arguments as they appear in a journal line.
std::string DescribeRequest(const kktlink::TFrame& ARequest);

class TCommandJournal {
public:
    // Appends to AFileName; throws std::runtime_error when it cannot be opened.
    explicit TCommandJournal(const std::string& AFileName);

    // AResult empty: the command got no answer.
    void Record(const kktlink::TFrame& ARequest, std::optional<std::int32_t> AResult);
    // "control <AWhat>": a change of the control file has been taken up (TFaultControl).
    void RecordControl(std::string_view AWhat);

private:
    struct TCloser {
        void operator()(std::FILE* AFile) const { std::fclose(AFile); }
    };
    std::unique_ptr<std::FILE, TCloser> FFile;
    std::uint64_t FCount = 0;
};

} // namespace kktemu
