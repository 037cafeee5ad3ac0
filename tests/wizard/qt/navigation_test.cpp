// Page navigation of the real main window against an emulated register: the roads of the page
// flow, button states after each switch, Back chains, Home, the exit question, double-clicks, and
// the index after an error raised while a page is shown.
#include <cstdio>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <gmock/gmock.h>

#include "WindowFixture.h"
#include "core/Abort.h"
#include "qt/PageControls.h"
#include "qt/fmuConnectDevice.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupWifiParams.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

enum TPageNumber {
    pgConnect,
    pgSearch,
    pgWorkType,
    pgNCM,
    pgRNDIS,
    pgEthernet,
    pgProgress,
    pgCheckProxy,
    pgWifiMode,
    pgWifiPoint,
    pgWifiParams
};

enum TClick { ckNext, ckBack, ckHome };

struct TWalkStep {
    TClick Click;
    int Expected;
    std::function<void(class Navigation&)> Before = nullptr;
};

class Navigation : public WizardWindow {
public:
    using WizardWindow::Page;
    void ChooseWorkType(TWorkType AType) { Choose(*Page<TfmSelectWorkType>().List(), AType); }
    void ChooseWifiMode(int AMode) { Choose(*Page<TfmSelectWifiMode>().List(), AMode); }

protected:
    // After every switch: one visible page, base texts and actions, Home enabled except where a
    // page disables it, Back as the page wants it.
    void ExpectBaseState(int AIndex)
    {
        EXPECT_EQ(Index(), AIndex);
        EXPECT_THAT(VisiblePages(), ElementsAre(AIndex));
        EXPECT_EQ(FMain->NextButton()->text().toStdString(), "Далее >");
        EXPECT_EQ(FMain->PrevButton()->text().toStdString(), "< Назад");
        EXPECT_EQ(FMain->NextAction(), baNext);
        EXPECT_EQ(FMain->PrevAction(), baPrev);
        EXPECT_FALSE(FMain->MenuButton()->isVisible());
        if (AIndex != pgProgress) {
            EXPECT_TRUE(FMain->HomeButton()->isEnabled());
        }
        // The progress page holds Back, like Next and Home, until its task has ended.
        const bool BackWanted = AIndex != pgConnect && AIndex != pgCheckProxy && AIndex != pgProgress;
        EXPECT_EQ(FMain->PrevButton()->isEnabled(), BackWanted);
        EXPECT_EQ(Caption(), FMain->Pages().GetItem(AIndex)->Caption());
    }

    void Walk(const std::vector<TWalkStep>& ASteps)
    {
        for (std::size_t I = 0; I < ASteps.size(); ++I) {
            SCOPED_TRACE("step " + std::to_string(I + 1));
            if (ASteps[I].Before)
                ASteps[I].Before(*this);
            switch (ASteps[I].Click) {
            case ckNext:
                ClickNext();
                break;
            case ckBack:
                ClickBack();
                break;
            case ckHome:
                ClickHome();
                break;
            }
            ExpectBaseState(ASteps[I].Expected);
        }
    }
};

std::function<void(Navigation&)> WorkType(TWorkType AType)
{
    return [AType](Navigation& N) { N.ChooseWorkType(AType); };
}

std::function<void(Navigation&)> WifiMode(int AMode)
{
    return [AMode](Navigation& N) { N.ChooseWifiMode(AMode); };
}

TEST_F(Navigation, StartShowsTheFirstPageWithBackDisabledAndTheCaptionWithVersion)
{
    Open();
    ExpectBaseState(pgConnect);
    EXPECT_TRUE(FMain->NextButton()->isEnabled());
    EXPECT_TRUE(FMain->NextButton()->isDefault());
    EXPECT_THAT(FMain->windowTitle().toStdString(),
                ::testing::MatchesRegex("Vantrel orvane [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ \\(64-bit\\)"));
    EXPECT_EQ(FMain->Pages().Count(), 11);
    EXPECT_EQ(FMain->Flow().CurrentStep(), TStep::stConnectDevice);
}

TEST_F(Navigation, RoadsOfThePageFlow)
{
    const std::vector<TWalkStep> ToWorkType{{ckNext, pgSearch}, {ckNext, pgWorkType}};
    auto Road = [&](std::vector<TWalkStep> ATail) {
        auto Steps = ToWorkType;
        Steps.insert(Steps.end(), ATail.begin(), ATail.end());
        return Steps;
    };
    const struct {
        const char* Name;
        std::vector<bool> Answers;
        std::vector<TWalkStep> Steps;
        std::size_t Questions;
    } Roads[] = {
        {"RNDIS: the proxy check always follows, then the question",
         {true},
         Road(
             {{ckNext, pgRNDIS, WorkType(wtRNDIS)}, {ckNext, pgCheckProxy}, {ckNext, pgProgress}, {ckNext, pgConnect}}),
         1},
        {"NCM goes to the proxy check too",
         {true},
         Road({{ckNext, pgNCM, WorkType(wtNCM)}, {ckNext, pgCheckProxy}, {ckHome, pgConnect}}),
         0},
        {"Ethernet without the proxy: Cancel keeps the page, OK moves on",
         {false, true},
         Road({{ckNext, pgEthernet, WorkType(wtEthernet)}, {ckNext, pgEthernet}, {ckNext, pgProgress}}),
         2},
        {"Wi-Fi client without the proxy: the question comes on the network page",
         {true},
         Road({{ckNext, pgWifiMode, WorkType(wtWifi)},
               {ckNext, pgWifiParams, WifiMode(WiFiModePowerSaving)},
               {ckNext, pgWifiPoint},
               {ckNext, pgProgress}}),
         1},
        {"Wi-Fi client with the proxy: proxy check, network page without a question",
         {true},
         Road({{ckNext, pgWifiMode, WorkType(wtWifi)},
               {ckNext, pgWifiParams, WifiMode(WiFiModeNoPowerSaving)},
               {ckNext, pgCheckProxy,
                [](Navigation& N) {
                    auto& P = N.Page<TfmSetupWifiParams>();
                    P.StaticButton()->click();
                    P.ProxyBox()->setChecked(true);
                }},
               {ckNext, pgWifiPoint},
               {ckNext, pgProgress}}),
         1},
        {"Wi-Fi access point",
         {},
         Road({{ckNext, pgWifiMode, WorkType(wtWifi)}, {ckNext, pgWifiPoint, WifiMode(WiFiModeAccessPoint)}}),
         0},
        {"Wi-Fi off goes straight to the progress page",
         {},
         Road({{ckNext, pgWifiMode, WorkType(wtWifi)}, {ckNext, pgProgress, WifiMode(WiFiModeOff)}}),
         0},
        {"Back returns along the chain to the first page",
         {},
         Road({{ckNext, pgEthernet, WorkType(wtEthernet)},
               {ckBack, pgWorkType},
               {ckBack, pgSearch},
               {ckBack, pgConnect}}),
         0},
    };
    for (const auto& R : Roads) {
        SCOPED_TRACE(R.Name);
        Open();
        FDialogs.QueryAnswers.assign(R.Answers.begin(), R.Answers.end());
        FDialogs.Queries.clear();
        Walk(R.Steps);
        EXPECT_EQ(FDialogs.Queries.size(), R.Questions);
        EXPECT_THAT(FDialogs.Errors, IsEmpty());
        FMain.reset();
        ResetWizardState();
    }
}

TEST_F(Navigation, HomeOnTheFirstPageChangesNothingAndHomeElsewhereRunsTheDriverCheckAgain)
{
    Open();
    ClickHome();
    ExpectBaseState(pgConnect);
    EXPECT_TRUE(FMain->NextButton()->isEnabled());

    ClickNext();
    ClickNext();
    ClickHome();
    ExpectBaseState(pgConnect);
    EXPECT_TRUE(FMain->NextButton()->isEnabled());
    EXPECT_EQ(FMain->Flow().CurrentStep(), TStep::stConnectDevice);
}

TEST_F(Navigation, ExitQuestionNoKeepsEverythingYesCloses)
{
    Open();
    ClickNext();
    ClickNext();
    FDialogs.ExitAnswers = {false};
    EXPECT_FALSE(FMain->close());
    ExpectBaseState(pgWorkType);
    EXPECT_TRUE(FMain->isVisible());

    // The Back button turned into "Выход" asks the same question.
    FMain->SetPrevAction(baClose);
    FDialogs.ExitAnswers = {false};
    ClickBack();
    EXPECT_EQ(FDialogs.ExitQuestions, 2);
    EXPECT_EQ(Index(), pgWorkType);
    EXPECT_TRUE(FMain->isVisible());
    EXPECT_EQ(FMain->PrevAction(), baClose);

    FDialogs.ExitAnswers = {true};
    EXPECT_TRUE(FMain->close());
    EXPECT_FALSE(FMain->isVisible());
    EXPECT_EQ(FDialogs.ExitQuestions, 3);
}

TEST_F(Navigation, DoubleClickMovesOnlyWhileNextIsEnabled)
{
    Open();
    ClickNext();
    ClickNext();
    auto& List = *Page<TfmSelectWorkType>().List();
    Choose(List, wtEthernet);
    FMain->Flow().EnableNext(false);
    emit List.itemDoubleClicked(List.currentItem());
    EXPECT_EQ(Index(), pgWorkType);
    FMain->Flow().EnableNext(true);
    emit List.itemDoubleClicked(List.currentItem());
    ExpectBaseState(pgEthernet);
    EXPECT_EQ(Controller().WorkType, wtEthernet);
}

TEST_F(Navigation, ErrorWhileAPageIsShownLeavesTheIndexOnTheVisiblePage)
{
    // The serial search asks for the device metrics too: the fault comes once the register is found.
    TTempFolder Folder;
    const auto Control = Folder.Path() + "/control";
    Open({"--family", "w", "--control", Control});
    ClickNext();
    ASSERT_TRUE(WaitForNext());
    std::ofstream(Control + ".new") << "--fail GetDeviceMetrics=5\n";
    std::rename((Control + ".new").c_str(), Control.c_str());
    ClickNext();
    ASSERT_EQ(FDialogs.Errors.size(), 1u);
    EXPECT_THAT(FDialogs.Errors[0], ::testing::StartsWith("Ошибка 5, "));
    ExpectBaseState(pgWorkType);
    EXPECT_EQ(Page<TfmSelectWorkType>().List()->count(), 0);

    // Nothing is chosen: Next cancels silently; Back and Home act on the page the user sees.
    ClickNext();
    EXPECT_EQ(Index(), pgWorkType);
    EXPECT_EQ(FDialogs.Errors.size(), 1u);
    std::remove(Control.c_str());
    ClickBack();
    ExpectBaseState(pgSearch);
    ClickNext();
    ExpectBaseState(pgWorkType);
    ClickHome();
    ExpectBaseState(pgConnect);
}

TEST_F(Navigation, PageThatRaisesInNextKeepsPageAndLinks)
{
    Open({"--family", "w", "--no-wifi-module"});
    ClickNext();
    ClickNext();
    const auto WorkTypePage = FMain->Flow().CurrentStep();
    ChooseWorkType(wtWifi);
    ClickNext();
    EXPECT_THAT(FDialogs.Errors, ElementsAre("В данном устройстве отсутствует Wi-Fi модуль"));
    ExpectBaseState(pgWorkType);
    EXPECT_EQ(FMain->Flow().CurrentStep(), WorkTypePage);
    EXPECT_EQ(Controller().WorkType, wtUnknown);
    EXPECT_EQ(FMain->Flow().PrevStepOf(WorkTypePage), TStep::stSearchDevice);
}

} // namespace
