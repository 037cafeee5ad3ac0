#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "flow/DriverSession.h"
#include "flow/TaskRunner.h"
#include "flow/WizardFlow.h"
#include "qt/ParamPage.h"
#include "qt/UserDialogs.h"

class QFrame;
class QLabel;
class QPushButton;

// The wizard's main window on Qt: caption bar, page area with a page per step (created once, in
// the steps' order) and navigation bar, over the flow that decides everything. It forwards the
// buttons, shows the page the flow switches to, renders the frame and polls the flow's slow work.
// Main (user interface) thread only.
class TfmMain : public QWidget, public IFlowView {
public:
    explicit TfmMain(QWidget* AParent = nullptr);
    // Frees the flow first (a running setup task is waited for there), then the shared driver.
    ~TfmMain() override;

    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    TWizardFlow& Flow() { return *FFlow; }

    // IFlowView
    void SwitchPage(std::optional<TStep> AOld, TStep ANew) override;
    void FrameChanged() override;
    void CloseWindow() override;

    // As the buttons when they may be pressed.
    void Next() { FFlow->Next(); }
    void SetPrevAction(TButtonAction AAction) { FFlow->SetPrevAction(AAction); }

    // For tests and the picture tool: what the window shows.
    std::optional<TStep> VisibleStep() const;
    TParamPage* PageOf(TStep AStep) const;
    TParamPages& Pages() { return *FPages; }
    TParamPage* VisiblePage() const;
    QPushButton* NextButton() const { return btnNext; }
    QPushButton* PrevButton() const { return btnPrev; }
    QPushButton* HomeButton() const { return btnHome; }
    QPushButton* MenuButton() const { return btnMenu; }
    QLabel* CaptionBar() const { return pnlTop; }
    TButtonAction NextAction() const { return FFlow->Frame().NextAction; }
    TButtonAction PrevAction() const { return FFlow->Frame().PrevAction; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void CreateControls();
    void CreatePages();
    void CreatePage(TStep AStep);
    template <typename TPage, typename TPresenter>
    void AddPage(TStep AStep);
    // The frame as designed, the navigation buttons fitted to their texts.
    void LayoutControls();

    QLabel* pnlTop = nullptr;
    QFrame* bvl2 = nullptr;
    QWidget* pnlSite = nullptr;
    QWidget* pnlBottom = nullptr;
    QFrame* bvl1 = nullptr;
    QPushButton* btnHome = nullptr;
    QWidget* pnlButtons = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnMenu = nullptr;

    // Declared first of what the flow uses: the driver is freed after everything that uses it.
    TDriverSession FDriver;
    TQtFlowDialogs FDialogs{this};
    TThreadTaskRunner FRunner;
    // Hands the flow the end of its slow work.
    QTimer FTaskTimer;
    std::unique_ptr<TWizardFlow> FFlow;
    std::unique_ptr<TParamPages> FPages;
    bool FShown = false;
};
