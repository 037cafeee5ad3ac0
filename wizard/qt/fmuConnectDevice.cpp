#include "qt/fmuConnectDevice.h"

#include <QLabel>
#include <QResizeEvent>

#include <fmt/format.h>

#include "qt/PageControls.h"
#include "qt/fmuSearchDevice.h"
#include "engine/untDriver.h"
#include "qt/UiText.h"

namespace {

constexpr std::uint32_t MinMajor = 4;
constexpr std::uint32_t MinMinor = 13;
constexpr std::uint32_t MinRelease = 0;
constexpr std::uint32_t MinBuild = 594;

constexpr int PageWidth = 584;
constexpr int PageHeight = 207;
constexpr int Margin = 24;
constexpr int InfoTop = 130;
constexpr int InfoWidth = 545;
constexpr int InfoHeight = 65;
constexpr int InfoRightMargin = PageWidth - Margin - InfoWidth;

std::string MinimumVersionText()
{
    return fmt::format("{}.{}.{}.{}", MinMajor, MinMinor, MinRelease, MinBuild);
}

// The driver reports signed parts; they are compared as the unsigned numbers they stand for.
std::uint32_t VersionPart(std::int32_t AValue)
{
    return static_cast<std::uint32_t>(AValue);
}

} // namespace

int CompareVersion(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3, std::uint32_t a4, std::uint32_t b1,
                   std::uint32_t b2, std::uint32_t b3, std::uint32_t b4)
{
    const std::uint32_t A[] = {a1, a2, a3, a4};
    const std::uint32_t B[] = {b1, b2, b3, b4};
    for (std::size_t I = 0; I < std::size(A); ++I)
        if (A[I] != B[I])
            return A[I] < B[I] ? -1 : 1;
    return 0;
}

TfmConnectDevice::TfmConnectDevice() : TParamPage("Подключите устройство", QSize(PageWidth, PageHeight))
{
    const QFont Font = UiFont("Arial", 16, true);
    lbl1 = MakeLabel(this, "lbl1",
                     "1. Подключите ККТ к  ПК\r\n2. Убедитесь, что к ПК подключена только одна ККТ\r\n"
                     "3. Включите ККТ, дождитесь звукового сигнала\r\n4. Нажмите \"Далее\"",
                     Font);
    lbl1->move(Margin, Margin);
    lbl1->adjustSize();
    lblInfo = MakeLabel(this, "lblInfo", "", Font);
    lblInfo->setWordWrap(true);
    lblInfo->setGeometry(Margin, InfoTop, InfoWidth, InfoHeight);
    SetTextColor(*lblInfo, clRed);
    lblInfo->hide();
}

void TfmConnectDevice::FormShow()
{
    lblInfo->hide();
    try {
        CreateDriver();
    } catch (const std::exception&) {
        // Whatever failed, the engineer needs the driver installed; its own words do not help.
        lblInfo->setText(
            UiText("Внимание! Не установлен драйвер ФР\r\nДля корректной работы установите драйвер версии не ниже " +
                   MinimumVersionText() + " и перезапустите приложение"));
        Controller().EnableNext(false);
        Controller().EnableSettings(false);
        lblInfo->show();
        return;
    }
    auto& D = Driver();
    const auto Major = VersionPart(D.DriverMajorVersion());
    const auto Minor = VersionPart(D.DriverMinorVersion());
    const auto Release = VersionPart(D.DriverRelease());
    const auto Build = VersionPart(D.DriverBuild());
    if (CompareVersion(Major, Minor, Release, Build, MinMajor, MinMinor, MinRelease, MinBuild) < 0) {
        lblInfo->setText(UiText(
            "Внимание! Установленная версия драйвера ФР меньше минимальной\r\nДля корректной работы необходима версия не ниже " +
            MinimumVersionText()));
        lblInfo->show();
        Controller().EnableNext(false);
        return;
    }
    lblInfo->hide();
    Controller().EnableNext(true);
}

void TfmConnectDevice::Next()
{
    Controller().NextPageClass = PageClass<TfmSearchDevice>();
}

void TfmConnectDevice::resizeEvent(QResizeEvent* AEvent)
{
    TParamPage::resizeEvent(AEvent);
    lblInfo->resize(width() - lblInfo->x() - InfoRightMargin, lblInfo->height());
}
