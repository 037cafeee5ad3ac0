#include "qt/fmuSelectWorkType.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include "flow/Texts.h"
#include "qt/PageControls.h"
#include "qt/UiText.h"

namespace {

constexpr int PageWidth = 612;
constexpr int PageHeight = 336;
constexpr int ListWidth = 300;
constexpr int ListHeight = 124;
constexpr int ListIndent = 20;
constexpr int RightMargin = 12;
constexpr int DeviceTop = 10;
constexpr int FirmwareTop = 36;
constexpr int BevelTop = 64;
constexpr int InfoTop = 74;
constexpr int ListTop = 100;
constexpr int MemoTop = 232;
constexpr int LineHeight = 22;
constexpr int MemoHeight = 96;
// What a text box needs beyond its line's advance so as not to break it.
constexpr int LineSlack = 8;

} // namespace

TfmSelectWorkType::TfmSelectWorkType(TSelectWorkTypePresenter& APresenter)
    : TParamPage(TStep::stSelectWorkType, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const QFont font16 = UiFont("Arial", 16);
    lblDevice = MakeLabel(this, "lblDevice", "", font16);
    lblFirmware = MakeLabel(this, "lblFirmware", "", font16);
    bvl = new QFrame(this);
    bvl->setObjectName(QStringLiteral("bvl"));
    bvl->setFrameShape(QFrame::HLine);
    bvl->setFrameShadow(QFrame::Sunken);
    lblInfo = MakeLabel(this, "lblInfo", texts::ChooseInterface, font16);
    listBox = new TChoiceList(this, "listBox");
    memInfo = MakeMemo(this, "memInfo", UiFont("Arial", 15));
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        int value = 0;
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(value) ? std::optional(static_cast<TWorkType>(value))
                                                            : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

void TfmSelectWorkType::Render()
{
    Rendering([this] {
        const auto& view = FPresenter.View();
        lblDevice->setText(UiText(view.Device));
        lblFirmware->setText(UiText(view.Firmware));
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& choice : view.Choices)
            rows.emplace_back(choice.Title, choice.Value);
        listBox->SetChoices(rows);
        listBox->SelectOnly(view.Selected ? std::optional<int>(*view.Selected) : std::nullopt);
        if (memInfo->toPlainText() != UiText(view.Explanation)) {
            memInfo->setPlainText(UiText(view.Explanation));
            LayoutColumn();
        }
        if (view.Selected && isVisible())
            listBox->setFocus();
    });
}

void TfmSelectWorkType::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    LayoutColumn();
}

void TfmSelectWorkType::LayoutColumn()
{
    const int listLeft = (width() - ListWidth) / 2 + ListIndent;
    // The texts start beside the list, or further left when an explanation's line would otherwise
    // break with room to spare on the page.
    const QFontMetrics metrics(memInfo->font());
    int widest = 0;
    for (const auto& line : memInfo->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + LineSlack);
    const int left = std::max(RightMargin, std::min(listLeft - ListIndent, width() - RightMargin - widest));
    const int stretch = width() - left - RightMargin;
    listBox->setGeometry(listLeft, ListTop, ListWidth, ListHeight);
    lblDevice->setGeometry(left, DeviceTop, stretch, LineHeight);
    lblFirmware->setGeometry(left, FirmwareTop, stretch, LineHeight);
    bvl->setGeometry(left, BevelTop, stretch, 2);
    lblInfo->setGeometry(left, InfoTop, stretch, LineHeight);
    memInfo->setGeometry(left, MemoTop, stretch, MemoHeight);
}
