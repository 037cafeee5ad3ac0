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
        int Value = 0;
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(Value) ? std::optional<std::int32_t>(Value) : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

void TfmSelectWifiMode::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int ListLeft = (width() - ListWidth) / 2 + ListIndent;
    listBox->setGeometry(ListLeft, ListTop, ListWidth, ListHeight);
    lblInfo->setGeometry(ListLeft - ListIndent, InfoTop, width() - ListLeft + ListIndent, LineHeight);
}

void TfmSelectWifiMode::Render()
{
    Rendering([this] {
        const auto& View = FPresenter.View();
        std::vector<std::pair<std::string, int>> Rows;
        for (const auto& Choice : View.Choices)
            Rows.emplace_back(Choice.Title, Choice.Mode);
        listBox->SetChoices(Rows);
        listBox->SelectOnly(View.Selected);
        if (View.Selected && isVisible())
            listBox->setFocus();
    });
}
