// How orvane-cli doctor prints what it found: a column per field, the hint under its check, the
// verdict last; one JSON object with its keys in the report's order; outside text kept to one
// valid line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/DoctorReport.h"

namespace {

// Four fixed checks, one for each status, feed PrintDoctorText and PrintDoctorJson, and the tests
// compare the exact output. A text line pads the status to 9 columns and the name to 19, then
// prints the detail; a non-empty hint gets its own line under it. The text ends with a verdict
// that counts the failures. DoctorPassed is checked against the same inputs.
const TDoctorCheck Ok{"driver", TCheckStatus::csOk, "Драйвер ФР версии 5.19.0.1100", ""};
const TDoctorCheck Warned{"register_settings", TCheckStatus::csWarning, "прокси выключен", "Включите прокси"};
const TDoctorCheck Failed{"relay_listening", TCheckStatus::csFail, "192.168.137.1:1080: отклонено", "Проверьте порт"};
const TDoctorCheck Skipped{"target", TCheckStatus::csSkipped, "Не проверялось", ""};

std::string Text(const std::vector<TDoctorCheck>& AChecks)
{
    std::ostringstream out;
    PrintDoctorText(AChecks, out);
    return out.str();
}

TEST(DoctorReport, TextHasAColumnPerFieldTheHintBelowAndTheVerdictLast)
{
    // An empty hint adds no line. A hint line is indented to the detail column, 9 + 19 = 28
    // spaces, and starts with an arrow.
    EXPECT_EQ("ok       driver             Драйвер ФР версии 5.19.0.1100\n"
              "fail     relay_listening    192.168.137.1:1080: отклонено\n"
              "                            → Проверьте порт\n"
              "skipped  target             Не проверялось\n"
              "Не пройдено проверок: 1\n",
              Text({Ok, Failed, Skipped}));

    struct TCase {
        std::vector<TDoctorCheck> Checks;
        const char* Verdict;
    };
    // Two failures of the same check count twice in the verdict.
    for (const auto& [checks, verdict] : std::vector<TCase>{{{Ok, Skipped}, "Все проверки пройдены\n"},
                                                            {{Ok, Warned}, "Ошибок нет, есть предупреждения\n"},
                                                            {{Failed, Warned, Failed}, "Не пройдено проверок: 2\n"}}) {
        const auto text = Text(checks);
        // rfind starting at size() - 2 skips the final newline and finds the one before the
        // verdict line.
        EXPECT_EQ(verdict, text.substr(text.rfind('\n', text.size() - 2) + 1)) << text;
        // In these cases a failing check, if there is one, comes first, so the first status
        // predicts the result: only the list with a failure does not pass.
        EXPECT_EQ(DoctorPassed(checks), checks.front().Status != TCheckStatus::csFail);
    }
}

TEST(DoctorReport, JsonIsOneObjectWithItsKeysInOrder)
{
    std::ostringstream out;
    PrintDoctorJson({Ok, Warned}, out);
    // Keys keep the report's order instead of being sorted, and the whole object is one line
    // ending in a newline.
    EXPECT_EQ(R"({"checks":[{"name":"driver","status":"ok","detail":"Драйвер ФР версии 5.19.0.1100","hint":""},)"
              R"({"name":"register_settings","status":"warning","detail":"прокси выключен","hint":"Включите прокси"}],)"
              R"("ok":true})"
              "\n",
              out.str());

    std::ostringstream failed;
    PrintDoctorJson({Ok, Failed}, failed);
    EXPECT_FALSE(nlohmann::json::parse(failed.str()).at("ok").get<bool>());
}

// A system's or a driver's words may hold line breaks and bytes that are not UTF-8.
TEST(DoctorReport, OutsideTextStaysOneValidLine)
{
    // CRLF becomes two spaces and a lone LF becomes one. The invalid 0xFF byte becomes U+FFFD, in
    // the text output and in the JSON alike.
    const TDoctorCheck hostile{"register", TCheckStatus::csFail, "Ошибка -1,\r\nнет\xFF связи", "a\nb"};
    EXPECT_EQ("fail     register           Ошибка -1,  нет\uFFFD связи\n"
              "                            → a b\n"
              "Не пройдено проверок: 1\n",
              Text({hostile}));
    std::ostringstream out;
    PrintDoctorJson({hostile}, out);
    const auto parsed = nlohmann::json::parse(out.str());
    EXPECT_EQ("Ошибка -1,  нет\uFFFD связи", parsed.at("checks").at(0).at("detail"));
}

} // namespace
