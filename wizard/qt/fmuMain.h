#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "qt/ParamPage.h"
#include "core/WizardWindow.h"

class QFrame;
class QLabel;
class QPushButton;

// The wizard's main window: caption bar, page area with the eleven pages (created once, in a
// fixed order), navigation bar. The controller reaches it through IWizardWindow; only ShowPage
// changes the visible page. Main (user interface) thread only.
class TfmMain : public QWidget, public IWizardWindow {
public:
    explicit TfmMain(QWidget* AParent = nullptr);
    // Frees the pages first (a running setup task is waited for there), then the shared driver.
    ~TfmMain() override;

    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    // IWizardWindow
    void Next() override;
    void Prev() override;
    void Home() override;
    void EnableNext(bool AEnable) override;
    void EnablePrev(bool AEnable) override;
    void EnableHome(bool AEnable) override;
    void EnableSettings(bool AEnable) override;
    void SetNextButtonText(const std::string& AText) override;
    void SetPrevButtonText(const std::string& AText) override;
    void SetNextAction(TButtonAction AAction) override;
    void SetPrevAction(TButtonAction AAction) override;
    void SetCaption(const std::string& AText, TColor AFontColor) override;
    bool Query(const std::string& AMessage) override;

    // For tests and the picture tool: what the window shows.
    int PageIndex() const { return FIndex; }
    TParamPages& Pages() { return *FPages; }
    TParamPage* VisiblePage() const;
    QPushButton* NextButton() const { return btnNext; }
    QPushButton* PrevButton() const { return btnPrev; }
    QPushButton* HomeButton() const { return btnHome; }
    QPushButton* MenuButton() const { return btnMenu; }
    QLabel* CaptionBar() const { return pnlTop; }
    TButtonAction NextAction() const { return FNextAction; }
    TButtonAction PrevAction() const { return FPrevAction; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void CreateControls();
    void CreatePages();
    template <typename TPage>
    void AddPage();
    void ShowPage(int AIndex);
    int NextPageIndex() const;
    int PrevPageIndex() const;
    void LayoutControls();

    void btnNextClick();
    void btnPrevClick();
    void btnHomeClick();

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

    TButtonAction FPrevAction = baPrev;
    TButtonAction FNextAction = baNext;
    int FIndex = -1;
    std::unique_ptr<TParamPages> FPages;
    bool FShown = false;
    // A click that arrives while a page switch lets window events run is not a new move.
    bool FNavigating = false;
};
