/*
 * Pages join a TParamPages list only through SetOwner, which calls the list's private Add and
 * Remove, so a page's FOwner and the list's entries stay in step. A page lays its controls out
 * again from its Design at every resize.
 */
#include "qt/ParamPage.h"

#include <algorithm>

#include "qt/PageControls.h"

TParamPage::TParamPage(TStep AStep, QSize ADesignSize) : FStep(AStep), FDesignSize(ADesignSize)
{
    setWindowTitle(QString::fromUtf8(StepCaption(AStep)));
    resize(ADesignSize);
}

void TParamPage::LayOut()
{
    PlaceWidgets(*this, Design({width(), height()}, TWidgetMeasure(*this)));
}

void TParamPage::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayOut();
}

TParamPage::~TParamPage()
{
    // Leaving the list here keeps the owner from holding a pointer to a freed page; it is also
    // what makes the list's destructor loop shrink.
    SetOwner(nullptr);
}

void TParamPage::SetOwner(TParamPages* AOwner)
{
    // The old list is left before the new one is joined, so a page sits in at most one list;
    // passing the present owner moves the page to that list's end.
    if (FOwner) {
        FOwner->Remove(this);
        FOwner = nullptr;
    }
    if (AOwner) {
        AOwner->Add(this);
        FOwner = AOwner;
    }
}

int TParamPage::Index() const
{
    return FOwner ? FOwner->IndexOf(this) : -1;
}

std::string TParamPage::Caption() const
{
    return StepCaption(FStep);
}

TParamPages::~TParamPages()
{
    // Each delete runs ~TParamPage, which removes that page from FList, so the count falls by one
    // on each pass and the front is always a page not yet freed.
    while (Count() > 0)
        delete FList.front();
}

TParamPage* TParamPages::GetItem(int AIndex) const
{
    // std::vector::at throws std::out_of_range for any index outside 0 to Count()-1, -1 included.
    return FList.at(static_cast<std::size_t>(AIndex));
}

TParamPage* TParamPages::PageOf(TStep AStep) const
{
    const auto found =
        std::find_if(FList.begin(), FList.end(), [AStep](const TParamPage* APage) { return APage->Step() == AStep; });
    return found == FList.end() ? nullptr : *found;
}

int TParamPages::IndexOf(const TParamPage* APage) const
{
    const auto found = std::find(FList.begin(), FList.end(), APage);
    return found == FList.end() ? -1 : static_cast<int>(found - FList.begin());
}

void TParamPages::Add(TParamPage* APage)
{
    FList.push_back(APage);
}

void TParamPages::Remove(TParamPage* APage)
{
    FList.erase(std::remove(FList.begin(), FList.end(), APage), FList.end());
}
