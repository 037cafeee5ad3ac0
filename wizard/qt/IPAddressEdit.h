#pragma once

#include <array>
#include <functional>
#include <string>

#include <QFrame>

#include "core/untController.h"
#include "flow/PageDesign.h"

class QLineEdit;

// An IPv4 address edit of four octet fields. A field takes only digits and only values from 0 to
// 255: a key that would make it larger is refused. "." or a third digit moves on to the next
// field. Reads and writes dotted text. Main thread.
class TIPAddressEdit : public QFrame {
public:
    // Named after AControl, in its font.
    TIPAddressEdit(QWidget* AParent, const design::TControl& AControl);
    // Named AName, in the address pages' edit font.
    TIPAddressEdit(QWidget* AParent, const char* AName);

    // "a.b.c.d" with empty fields read as 0.
    std::string Text() const;
    // Takes dotted text of four octets; anything else is refused and leaves the edit as it was.
    bool SetText(const std::string& AText);
    TIPAddress Address() const;
    void SetAddress(const TIPAddress& AAddress);

    // AOnChange runs whenever a field's text changes, typed or set.
    void SetOnChange(std::function<void()> AOnChange) { FOnChange = std::move(AOnChange); }
    // The field of octet AIndex (0 is the first), for keyboard tests.
    QLineEdit* Field(std::size_t AIndex) const { return FFields.at(AIndex); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    std::array<QLineEdit*, 4> FFields{};
    std::function<void()> FOnChange;
};
