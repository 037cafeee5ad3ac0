#include "cli/DoctorReport.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "flow/Texts.h"
#include "platform/Utf8Text.h"

namespace {

// The widest status and check names, so that the details stand in one column.
constexpr std::size_t StatusWidth = 8;
constexpr std::size_t NameWidth = 18;
// Where the details start, after the two columns and a blank after each; the hint starts there too.
constexpr std::size_t DetailColumn = StatusWidth + NameWidth + 2;

// A detail or hint is one line: a line break from outside (a driver's description, a system's
// error text) would break the report's layout.
std::string OneLine(const std::string& AText)
{
    auto text = platform::ValidUtf8(AText);
    std::replace_if(
        text.begin(), text.end(), [](char AChar) { return AChar == '\r' || AChar == '\n'; }, ' ');
    return text;
}

} // namespace

const char* CheckStatusName(TCheckStatus AStatus)
{
    switch (AStatus) {
    case TCheckStatus::csOk:
        return "ok";
    case TCheckStatus::csWarning:
        return "warning";
    case TCheckStatus::csFail:
        return "fail";
    case TCheckStatus::csSkipped:
        break;
    }
    return "skipped";
}

bool DoctorPassed(const std::vector<TDoctorCheck>& AChecks)
{
    return std::none_of(AChecks.begin(), AChecks.end(),
                        [](const TDoctorCheck& ACheck) { return ACheck.Status == TCheckStatus::csFail; });
}

void PrintDoctorText(const std::vector<TDoctorCheck>& AChecks, std::ostream& AOut)
{
    std::size_t failures = 0;
    std::size_t warnings = 0;
    for (const auto& check : AChecks) {
        AOut << fmt::format("{:<{}} {:<{}} {}\n", CheckStatusName(check.Status), StatusWidth, check.Name, NameWidth,
                            OneLine(check.Detail));
        if (!check.Hint.empty())
            AOut << fmt::format("{:<{}}→ {}\n", "", DetailColumn, OneLine(check.Hint));
        failures += check.Status == TCheckStatus::csFail ? 1 : 0;
        warnings += check.Status == TCheckStatus::csWarning ? 1 : 0;
    }
    if (failures > 0)
        AOut << texts::DoctorFailures(failures) << "\n";
    else if (warnings > 0)
        AOut << texts::DoctorWarningsOnly << "\n";
    else
        AOut << texts::DoctorAllOk << "\n";
}

void PrintDoctorJson(const std::vector<TDoctorCheck>& AChecks, std::ostream& AOut)
{
    // In the order the report names them: name, status, detail, hint.
    using TJson = nlohmann::ordered_json;
    auto checks = TJson::array();
    for (const auto& check : AChecks)
        checks.push_back({{"name", check.Name},
                          {"status", CheckStatusName(check.Status)},
                          {"detail", OneLine(check.Detail)},
                          {"hint", OneLine(check.Hint)}});
    const TJson result{{"checks", checks}, {"ok", DoctorPassed(AChecks)}};
    AOut << result.dump(-1, ' ', false, TJson::error_handler_t::replace) << "\n";
}
