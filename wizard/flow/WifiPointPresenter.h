#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flow/StepPresenter.h"

// The Wi-Fi network page: the name and password of the network the register joins or, as an
// access point, offers; read from the register each time the page is shown, stored in Next. Next
// refuses a name or password the register cannot keep, before the confirmation is asked, so that
// the setup never stops halfway through its writes on it.

// What the register keeps of a Wi-Fi network's name and password (its communication table's
// access point fields), in bytes of UTF-8.
inline constexpr std::size_t MaxWifiNameBytes = 32;
inline constexpr std::size_t MaxWifiPasswordBytes = 64;

// Why the register would refuse a Wi-Fi name or password.
enum class TWifiTextFault : std::uint8_t { wfTooLong, wfNotUtf8 };

// The fault of AText as a Wi-Fi name or password of at most AMaxBytes; nothing when the register
// keeps it. Empty is allowed (the register's network without a password).
std::optional<TWifiTextFault> WifiTextFault(std::string_view AText, std::size_t AMaxBytes);

// The name of the Wi-Fi network the register holds, as the page reads it (the caller connects
// and disconnects).
std::string ReadStoredWifiName(TKassor& ADriver);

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
