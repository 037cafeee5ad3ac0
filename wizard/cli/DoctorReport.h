#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// What orvane-cli doctor found: one record per check, in the order the checks run, and how they
// are printed (plain text or one JSON object). Plain values; one thread.

enum class TCheckStatus : std::uint8_t { csOk, csWarning, csFail, csSkipped };

struct TDoctorCheck {
    std::string Name;
    TCheckStatus Status = TCheckStatus::csSkipped;
    // One line of what was found.
    std::string Detail;
    // One line of what to do; empty when the check is ok.
    std::string Hint;
};

// "ok", "warning", "fail", "skipped".
const char* CheckStatusName(TCheckStatus AStatus);

// True when no check failed.
bool DoctorPassed(const std::vector<TDoctorCheck>& AChecks);

// One line per check ("ok       driver             …"), its hint on the next line after "→", then
// the verdict.
void PrintDoctorText(const std::vector<TDoctorCheck>& AChecks, std::ostream& AOut);
// {"checks": [{"name", "status", "detail", "hint"}], "ok": bool} on one line.
void PrintDoctorJson(const std::vector<TDoctorCheck>& AChecks, std::ostream& AOut);
