/*
 * Builds the progress page's form: a read-only, frameless status line at the page margin, and a
 * Next that sends the controller home.
 */
#include "pages/fmuWorkProgress.h"

#include <QLineEdit>

#include "shell/UiText.h"

namespace {

constexpr int PageWidth = 600;
constexpr int PageHeight = 260;
constexpr int Margin = 16;
constexpr int StatusWidth = 480;
constexpr int StatusHeight = 24;

} // namespace

TfmWorkProgress::TfmWorkProgress() : TParamPage("Дождитесь окончания настройки ККТ", QSize(PageWidth, PageHeight))
{
    edtStatus = new QLineEdit(this);
    edtStatus->setObjectName(QStringLiteral("edtStatus"));
    edtStatus->setReadOnly(true);
    edtStatus->setFrame(false);
    edtStatus->setFont(UiFont("Arial Narrow", 16));
    edtStatus->setGeometry(Margin, Margin, StatusWidth, StatusHeight);
}

void TfmWorkProgress::Next()
{
    Controller().Home();
}
