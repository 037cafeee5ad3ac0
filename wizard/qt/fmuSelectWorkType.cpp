#include "qt/fmuSelectWorkType.h"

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

} // namespace

TfmSelectWorkType::TfmSelectWorkType(TSelectWorkTypePresenter& APresenter)
    : TParamPage(TStep::stSelectWorkType, QSize(PageWidth, PageHeight)), FPresenter(APresenter)
{
    const QFont Font16 = UiFont("Arial", 16);
    lblDevice = MakeLabel(this, "lblDevice", "", Font16);
    lblFirmware = MakeLabel(this, "lblFirmware", "", Font16);
    bvl = new QFrame(this);
    bvl->setObjectName(QStringLiteral("bvl"));
    bvl->setFrameShape(QFrame::HLine);
    bvl->setFrameShadow(QFrame::Sunken);
    lblInfo = MakeLabel(this, "lblInfo", texts::ChooseInterface, Font16);
    listBox = new TChoiceList(this, "listBox");
    memInfo = new QPlainTextEdit(this);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setFrameShape(QFrame::NoFrame);
    memInfo->setFont(UiFont("Arial", 15));
    memInfo->setFocusPolicy(Qt::NoFocus);
    QPalette Face = memInfo->palette();
    Face.setColor(QPalette::Base, Face.color(QPalette::Window));
    memInfo->setPalette(Face);
    connect(listBox, &QListWidget::itemSelectionChanged, this, [this] {
        int Value = 0;
        if (TakesInput())
            FPresenter.Select(listBox->SelectedValue(Value) ? std::optional(static_cast<TWorkType>(Value))
                                                            : std::nullopt);
    });
    connect(listBox, &QListWidget::itemDoubleClicked, this, [this] { FPresenter.Activate(); });
}

void TfmSelectWorkType::Render()
{
    Rendering([this] {
        const auto& View = FPresenter.View();
        lblDevice->setText(UiText(View.Device));
        lblFirmware->setText(UiText(View.Firmware));
        std::vector<std::pair<std::string, int>> Rows;
        for (const auto& Choice : View.Choices)
            Rows.emplace_back(Choice.Title, Choice.Value);
        listBox->SetChoices(Rows);
        listBox->SelectOnly(View.Selected ? std::optional<int>(*View.Selected) : std::nullopt);
        if (memInfo->toPlainText() != UiText(View.Explanation))
            memInfo->setPlainText(UiText(View.Explanation));
        if (View.Selected && isVisible())
            listBox->setFocus();
    });
}

void TfmSelectWorkType::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    const int ListLeft = (width() - ListWidth) / 2 + ListIndent;
    const int Left = ListLeft - ListIndent;
    const int Stretch = width() - Left - RightMargin;
    listBox->setGeometry(ListLeft, ListTop, ListWidth, ListHeight);
    lblDevice->setGeometry(Left, DeviceTop, Stretch, LineHeight);
    lblFirmware->setGeometry(Left, FirmwareTop, Stretch, LineHeight);
    bvl->setGeometry(Left, BevelTop, Stretch, 2);
    lblInfo->setGeometry(Left, InfoTop, Stretch, LineHeight);
    memInfo->setGeometry(Left, MemoTop, Stretch, MemoHeight);
}
