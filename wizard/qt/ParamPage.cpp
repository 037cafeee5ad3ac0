#include "qt/ParamPage.h"

#include <algorithm>

TParamPage::TParamPage(const std::string& ACaption, QSize ADesignSize) : FCaption(ACaption), FDesignSize(ADesignSize)
{
    setWindowTitle(QString::fromStdString(ACaption));
    resize(ADesignSize);
}

TParamPage::~TParamPage()
{
    SetOwner(nullptr);
}

void TParamPage::SetOwner(TParamPages* AOwner)
{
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

bool IsPageOfClass(const TParamPage& APage, TParamPageClass AClass)
{
    return AClass && typeid(APage) == *AClass;
}

TParamPages::~TParamPages()
{
    while (Count() > 0)
        delete FList.front();
}

TParamPage* TParamPages::GetItem(int AIndex) const
{
    return FList.at(static_cast<std::size_t>(AIndex));
}

int TParamPages::PageIndexByTag(int ATag) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->Tag == ATag)
            return I;
    return -1;
}

int TParamPages::IndexOf(const TParamPage* APage) const
{
    const auto Found = std::find(FList.begin(), FList.end(), APage);
    return Found == FList.end() ? -1 : static_cast<int>(Found - FList.begin());
}

void TParamPages::CloseEvent()
{
    for (auto* Page : FList)
        Page->CloseEvent();
}

void TParamPages::UpdatePage()
{
    for (auto* Page : FList)
        Page->UpdatePage();
}

void TParamPages::UpdateObject()
{
    for (auto* Page : FList)
        Page->UpdateObject();
}

void TParamPages::Add(TParamPage* APage)
{
    FList.push_back(APage);
}

void TParamPages::Remove(TParamPage* APage)
{
    FList.erase(std::remove(FList.begin(), FList.end(), APage), FList.end());
}
