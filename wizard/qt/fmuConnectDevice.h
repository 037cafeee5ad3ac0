#pragma once

#include <cstdint>

#include "qt/ParamPage.h"

class QLabel;

// The first page: how to connect the register, and the check that the fiscal driver is installed
// and recent enough; without it Next stays disabled and a red notice says what to install.
// Main thread.

// Four-part versions compared part by part: -1, 0 or 1 as a is below, equal to or above b.
int CompareVersion(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3, std::uint32_t a4, std::uint32_t b1,
                   std::uint32_t b2, std::uint32_t b3, std::uint32_t b4);

class TfmConnectDevice : public TParamPage {
public:
    TfmConnectDevice();

    void FormShow() override;
    void Next() override;

    QLabel* InfoLabel() const { return lblInfo; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QLabel* lbl1 = nullptr;
    QLabel* lblInfo = nullptr;
};
