#pragma once

#include "shell/ParamPage.h"

class QLineEdit;

// The work progress page. This first form holds the page's place in the wizard: its status line
// stays empty and Next returns to the first page.
class TfmWorkProgress : public TParamPage {
public:
    TfmWorkProgress();

    void Next() override;

private:
    QLineEdit* edtStatus = nullptr;
};
