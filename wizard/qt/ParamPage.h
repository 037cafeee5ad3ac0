#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include <QSize>
#include <QWidget>

#include "core/untController.h"

// The base of every wizard page and the list that owns the pages. A page is a widget that the
// main window shows in its page area; what follows it is decided in its Next, which names the
// next page's class in Controller().NextPageClass. A page cancels a move by raising (Abort() for a
// silent cancel). Main (user interface) thread only.

class TParamPages;

class TParamPage : public QWidget {
public:
    // ACaption is the page title the caption bar shows; ADesignSize the client size the page
    // needs, which the main window grows to hold.
    TParamPage(const std::string& ACaption, QSize ADesignSize);
    // Leaves its owner's list first.
    ~TParamPage() override;

    TParamPage(const TParamPage&) = delete;
    TParamPage& operator=(const TParamPage&) = delete;

    // Removes the page from its list and appends it to AOwner's (none for nullptr).
    void SetOwner(TParamPages* AOwner);
    TParamPages* Owner() const { return FOwner; }
    // Position in the owner's list; -1 without an owner.
    int Index() const;

    const std::string& Caption() const { return FCaption; }
    QSize DesignSize() const { return FDesignSize; }
    std::string Info() const { return GetInfo(); }

    // The page that was last left by Next to come here; Back returns there. Not owned.
    TParamPage* PrevPage = nullptr;
    int Tag = 0;

    virtual std::string GetInfo() const { return {}; }
    virtual void CloseEvent() {}
    virtual void Next() {}
    virtual void Prev() {}
    virtual void UpdatePage() {}
    virtual void SetDefaults() {}
    virtual void UpdateObject() {}
    virtual void Home() {}
    // Called by the main window after the page became visible and the buttons were reset.
    virtual void OnPageShow() {}
    // The page's own show handler: the main window runs it each time it makes the page visible,
    // before the caption and button texts are set.
    virtual void FormShow() {}

private:
    TParamPages* FOwner = nullptr;
    std::string FCaption;
    QSize FDesignSize;
};

// A page class as Controller().NextPageClass names it.
template <typename TPage>
TParamPageClass PageClass()
{
    return &typeid(TPage);
}

// Whether APage is of the class AClass names.
bool IsPageOfClass(const TParamPage& APage, TParamPageClass AClass);

class TParamPages {
public:
    TParamPages() = default;
    // Frees every page.
    ~TParamPages();

    TParamPages(const TParamPages&) = delete;
    TParamPages& operator=(const TParamPages&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    TParamPage* GetItem(int AIndex) const;
    // The first page whose Tag is ATag; -1 when none.
    int PageIndexByTag(int ATag) const;
    int IndexOf(const TParamPage* APage) const;

    // The virtual of the same name on every page, in list order.
    void CloseEvent();
    void UpdatePage();
    void UpdateObject();

    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int AValue) { FPageIndex = AValue; }

private:
    friend class TParamPage;
    void Add(TParamPage* APage);
    void Remove(TParamPage* APage);

    std::vector<TParamPage*> FList;
    int FPageIndex = 0;
};
