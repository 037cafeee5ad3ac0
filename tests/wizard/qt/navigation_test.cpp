// Page navigation of the real main window against an emulated register: every page shown along the
// flow's roads with the button states after each switch, Home, the window's exit question,
// double-clicks, and the index after an error raised while a page is shown. The roads themselves
// are the flow's tests' (tests/wizard/flow/roads_test.cpp).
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

using enum TStep;

enum TClick { ckNext, ckBack, ckHome };

struct TWalkStep {
    TClick Click;
    TStep Expected;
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
    void ExpectBaseState(TStep AStep)
    {
        EXPECT_EQ(Step(), AStep);
        EXPECT_THAT(VisiblePages(), ElementsAre(AStep));
        EXPECT_EQ(FMain->NextButton()->text().toStdString(), "Далее >");
        EXPECT_EQ(FMain->PrevButton()->text().toStdString(), "< Назад");
        EXPECT_EQ(FMain->NextAction(), baNext);
        EXPECT_EQ(FMain->PrevAction(), baPrev);
        EXPECT_FALSE(FMain->MenuButton()->isVisible());
        if (AStep != stWorkProgress) {
            EXPECT_TRUE(FMain->HomeButton()->isEnabled());
        }
        // The progress page holds Back, like Next and Home, until its task has ended.
        const bool BackWanted = AStep != stConnectDevice && AStep != stCheckProxy && AStep != stWorkProgress;
        EXPECT_EQ(FMain->PrevButton()->isEnabled(), BackWanted);
        EXPECT_EQ(Caption(), StepCaption(AStep));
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
    ExpectBaseState(stConnectDevice);
    EXPECT_TRUE(FMain->NextButton()->isEnabled());
    EXPECT_TRUE(FMain->NextButton()->isDefault());
    EXPECT_THAT(FMain->windowTitle().toStdString(),
                ::testing::MatchesRegex("Vantrel orvane [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ \\(64-bit\\)"));
    // One page per step, each found by its step.
    EXPECT_EQ(FMain->Pages().Count(), static_cast<int>(StepCount));
    for (const auto Step : AllSteps) {
        SCOPED_TRACE(StepName(Step));
        ASSERT_NE(FMain->PageOf(Step), nullptr);
        EXPECT_EQ(FMain->PageOf(Step)->Step(), Step);
    }
    EXPECT_EQ(FMain->Flow().CurrentStep(), TStep::stConnectDevice);
}

// The window renders every page along the flow's roads: one visible page, its caption, the frame's
// buttons. Which page follows which, and which boxes each road asks, is the flow's (wizard_flow_test's
// Roads); these roads only reach every page once.
TEST_F(Navigation, RoadsOfThePageFlow)
{
    const std::vector<TWalkStep> ToWorkType{{ckNext, stSearchDevice}, {ckNext, stSelectWorkType}};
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
         Road({{ckNext, stSetupRNDISParams, WorkType(wtRNDIS)},
               {ckNext, stCheckProxy},
               {ckNext, stWorkProgress},
               {ckNext, stConnectDevice}}),
         1},
        {"NCM goes to the proxy check too",
         {true},
         Road({{ckNext, stSetupNCMParams, WorkType(wtNCM)}, {ckNext, stCheckProxy}, {ckHome, stConnectDevice}}),
         0},
        {"Ethernet without the proxy: the question, then the progress page",
         {true},
         Road({{ckNext, stSetupEthernetParams, WorkType(wtEthernet)}, {ckNext, stWorkProgress}}),
         1},
        {"Wi-Fi client with the proxy: proxy check, network page without a question",
         {true},
         Road({{ckNext, stSelectWifiMode, WorkType(wtWifi)},
               {ckNext, stSetupWifiParams, WifiMode(WiFiModeNoPowerSaving)},
               {ckNext, stCheckProxy,
                [](Navigation& N) {
                    auto& P = N.Page<TfmSetupWifiParams>();
                    P.StaticButton()->click();
                    P.ProxyBox()->setChecked(true);
                }},
               {ckNext, stSetupWifiPoint},
               {ckNext, stWorkProgress}}),
         1},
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
    ExpectBaseState(stConnectDevice);
    EXPECT_TRUE(FMain->NextButton()->isEnabled());

    ClickNext();
    ClickNext();
    ClickHome();
    ExpectBaseState(stConnectDevice);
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
    ExpectBaseState(stSelectWorkType);
    EXPECT_TRUE(FMain->isVisible());

    // The Back button turned into "Выход" asks the same question.
    FMain->SetPrevAction(baClose);
    FDialogs.ExitAnswers = {false};
    ClickBack();
    EXPECT_EQ(FDialogs.ExitQuestions, 2);
    EXPECT_EQ(Step(), stSelectWorkType);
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
    EXPECT_EQ(Step(), stSelectWorkType);
    FMain->Flow().EnableNext(true);
    emit List.itemDoubleClicked(List.currentItem());
    ExpectBaseState(stSetupEthernetParams);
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
    ExpectBaseState(stSelectWorkType);
    EXPECT_EQ(Page<TfmSelectWorkType>().List()->count(), 0);

    // Nothing is chosen: Next cancels silently; Back and Home act on the page the user sees.
    ClickNext();
    EXPECT_EQ(Step(), stSelectWorkType);
    EXPECT_EQ(FDialogs.Errors.size(), 1u);
    std::remove(Control.c_str());
    ClickBack();
    ExpectBaseState(stSearchDevice);
    ClickNext();
    ExpectBaseState(stSelectWorkType);
    ClickHome();
    ExpectBaseState(stConnectDevice);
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
    ExpectBaseState(stSelectWorkType);
    EXPECT_EQ(FMain->Flow().CurrentStep(), WorkTypePage);
    EXPECT_EQ(Controller().WorkType, wtUnknown);
    EXPECT_EQ(FMain->Flow().PrevStepOf(WorkTypePage), TStep::stSearchDevice);
}

} // namespace
