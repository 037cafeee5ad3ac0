#include "LogTestSupport.h"
#include "TestFiles.h"
#include "TestTables.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

// The log run in a separate process (LOG_WRITER_TOOL) whose locale the test chooses: the process
// charset is fixed for a process's life, as the locale of a real program is.

namespace {

struct TProcessResult {
    int ExitCode = -1;
    std::string Output;
};

TProcessResult RunProcess(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnvironment)
{
    std::vector<char*> Argv;
    for (const auto& Arg : AArgs)
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (const auto& Var : AEnvironment)
        Envp.push_back(const_cast<char*>(Var.c_str()));
    Envp.push_back(nullptr);

    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
        return {};
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, STDERR_FILENO);
        execve(Argv[0], Argv.data(), Envp.data());
        _exit(127);
    }
    close(Pipe[1]);
    TProcessResult Result;
    char Buffer[4096];
    ssize_t Got;
    while ((Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Result.Output.append(Buffer, static_cast<std::size_t>(Got));
    close(Pipe[0]);
    int Status = 0;
    if (Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status))
        Result.ExitCode = WEXITSTATUS(Status);
    return Result;
}

const std::string Utf8Text = "Привет 日";
const std::string Cp1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2 ?";

// Runs the writer in AEnvironment; checks the charset it reports and the one line it wrote.
void ExpectLoggedIn(const std::vector<std::string>& AEnvironment, const std::string& ACharset,
                    const std::string& ATextBytes)
{
    TTempDir Dir;
    const auto Result = RunProcess({LOG_WRITER_TOOL, Dir / "log.txt", Utf8Text}, AEnvironment);
    ASSERT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Output, ACharset);

    const std::string Content = ReadFileBytes(Dir / "log.txt");
    EXPECT_FALSE(Content.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
    const std::vector<std::string> Texts = LogTexts(Content);
    ASSERT_EQ(Texts.size(), 1u);
    EXPECT_EQ(Texts[0], "[ INFO] " + ATextBytes);
}

struct TLocaleCase {
    std::string Name;
    std::vector<std::string> Environment;
};

void PrintTo(const TLocaleCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class Utf8LocaleTable : public ::testing::TestWithParam<TLocaleCase> {};

// UTF-8 locales, and the plain ASCII of C and POSIX, keep the text as it is.
TEST_P(Utf8LocaleTable, LineIsStoredInUtf8)
{
    ExpectLoggedIn(GetParam().Environment, "UTF-8", Utf8Text);
}

INSTANTIATE_TEST_SUITE_P(Locales, Utf8LocaleTable,
                         ::testing::Values(TLocaleCase{"C", {"LC_ALL=C"}}, TLocaleCase{"Posix", {"LC_ALL=POSIX"}},
                                           TLocaleCase{"NoLocaleVariables", {}},
                                           TLocaleCase{"CUtf8", {"LC_ALL=C.UTF-8"}},
                                           TLocaleCase{"MissingLocale", {"LC_ALL=xx_XX.no-such-locale"}}),
                         TCaseName());

// A Russian locale with the Windows charset, generated into a private folder (no machine has it
// installed), however the environment selects it.
TEST(Cp1251Locale, LineIsStoredInWindows1251)
{
    TTempDir Locales;
    const std::string Target = Locales / "ru_RU.CP1251";
    RunProcess({"/usr/bin/localedef", "-i", "ru_RU", "-f", "CP1251", Target}, {});
    if (!PathExists(Target + "/LC_CTYPE"))
        GTEST_SKIP() << "ru_RU.CP1251 cannot be generated here (needs localedef and the locales package)";

    const std::string LocPath = "LOCPATH=" + Locales.Path();
    const std::vector<std::vector<std::string>> Environments = {
        {LocPath, "LC_ALL=ru_RU.CP1251"},
        {LocPath, "LANG=ru_RU.CP1251"},
        {LocPath, "LANG=C", "LC_CTYPE=ru_RU.CP1251"},
    };
    for (const auto& Environment : Environments) {
        SCOPED_TRACE(Environment.back());
        ExpectLoggedIn(Environment, "CP1251", Cp1251Text);
    }
}

} // namespace
