#pragma once

#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

#include "flow/PageDesign.h"
#include "flow/Step.h"

// The base of every wizard page on Qt and the list that owns the pages. A page is a view of its
// presenter in wizard/flow: it lays out the controls, renders the presenter's view state when the
// presenter says it changed, and hands the engineer's input to the presenter. What a page offers,
// enables and which page follows are the flow's. Main (user interface) thread only.

class TParamPages;

class TParamPage : public QWidget {
public:
    // ADesignSize: the client size the page needs, which the main window grows to hold.
    TParamPage(TStep AStep, QSize ADesignSize);
    // Leaves its owner's list first.
    ~TParamPage() override;

    TParamPage(const TParamPage&) = delete;
    TParamPage& operator=(const TParamPage&) = delete;

    // Removes the page from its list and appends it to AOwner's (none for nullptr).
    void SetOwner(TParamPages* AOwner);
    TParamPages* Owner() const { return FOwner; }
    // Position in the owner's list; -1 without an owner.
    int Index() const;

    TStep Step() const { return FStep; }
    // The page title the caption bar shows.
    std::string Caption() const;
    QSize DesignSize() const { return FDesignSize; }

    // Shows the presenter's view state.
    virtual void Render() {}

protected:
    // Where the page's controls stand in a page of APage, after its design; none by default.
    virtual design::TLayout Design(design::TSize /*APage*/, const design::ITextMeasure& /*AMeasure*/) const
    {
        return {};
    }
    // Places the controls after the design at the page's present size (and so at every resize).
    void LayOut();
    void resizeEvent(QResizeEvent* AEvent) override;

    // Renders AView's state without taking the controls' change signals as input.
    template <typename TAction>
    void Rendering(TAction AAction)
    {
        FRendering = true;
        AAction();
        FRendering = false;
    }
    // Whether a control's signal comes from the engineer rather than from Render.
    bool TakesInput() const { return !FRendering; }

private:
    TParamPages* FOwner = nullptr;
    TStep FStep;
    QSize FDesignSize;
    bool FRendering = false;
};

class TParamPages {
public:
    TParamPages() = default;
    // Frees every page.
    ~TParamPages();

    TParamPages(const TParamPages&) = delete;
    TParamPages& operator=(const TParamPages&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    TParamPage* GetItem(int AIndex) const;
    // The page of AStep; nullptr when none was made for it.
    TParamPage* PageOf(TStep AStep) const;
    int IndexOf(const TParamPage* APage) const;

private:
    friend class TParamPage;
    void Add(TParamPage* APage);
    void Remove(TParamPage* APage);

    std::vector<TParamPage*> FList;
};
