#pragma once

#include <string>

#include "flow/StepPresenter.h"

// The Wi-Fi network page: the name and password of the network the register joins or, as an
// access point, offers; read from the register each time the page is shown, stored in Next.

struct TWifiPointView {
    std::string Name;
    std::string Password;
};

class TWifiPointPresenter final : public TStepPresenter {
public:
    using TStepPresenter::TStepPresenter;

    const TWifiPointView& View() const { return FView; }

    void FormShow() override;
    void Next() override;

    void SetName(const std::string& AText) { FView.Name = AText; }
    void SetPassword(const std::string& AText) { FView.Password = AText; }

private:
    TWifiPointView FView;
};
