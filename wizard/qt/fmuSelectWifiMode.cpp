#include "qt/fmuSelectWifiMode.h"

#include <QLabel>
#include <QResizeEvent>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 200;
constexpr int ListWidth = 520;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int InfoTop = 16;
constexpr int ListTop = 46;
constexpr int LineHeight = 22;

} // namespace

TfmSelectWifiMode::TfmSelectWifiMode(TSelectWifiModePresenter& APresenter)
    : TParamPage(TStep::stSelectWifiMode, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    lblInfo = MakeLabel(this, "lblInfo", texts::ChooseWifiMode, UiFont("Arial", 16));
    listBox = new TChoiceList(this, "listBox");
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        int value = 0;
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(value) ? std::optional<std::int32_t>(value) : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

void TfmSelectWifiMode::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int listLeft = (width() - ListWidth) / 2 + ListIndent;
    listBox->setGeometry(listLeft, ListTop, ListWidth, ListHeight);
    lblInfo->setGeometry(listLeft - ListIndent, InfoTop, width() - listLeft + ListIndent, LineHeight);
}

void TfmSelectWifiMode::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& choice : view.Choices)
            rows.emplace_back(choice.Title, choice.Mode);
        listBox->SetChoices(rows);
        listBox->SelectOnly(view.Selected);
        if (view.Selected && isVisible())
            listBox->setFocus();
    });
}
