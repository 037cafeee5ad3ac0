#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/KassorBackend.h"
#include "driver/KassorMembers.h"

// The fiscal driver control. Set input properties, call a method, read the outputs. A method
// opens a closed link with the current link properties and returns 0 or the driver's error
// code, whose text is then in ResultCodeDescription; Disconnect closes the link. A property of
// the wrong type or a failing call into the driver raises EOrvaneError.
//
// Properties are getter/setter pairs named after them (SetDate(ADate) puts the Date property;
// SetDate() is the driver method that sends it to the device; likewise for Time).
class TKassor {
public:
    // The driver installed on this machine; raises EOrvaneError when there is none.
    TKassor();
    explicit TKassor(std::unique_ptr<IKassorBackend> ABackend);
    // Closes the link.
    ~TKassor();

    TKassor(const TKassor&) = delete;
    TKassor& operator=(const TKassor&) = delete;

    // Methods and properties as setup/KassorMembers.h lists them: for each method
    //   std::int32_t Name();
    // for each property a getter, and a setter unless only the driver sets it:
    //   Type Name() const;
    //   void SetName(TKassorIn<Type> AValue);
    // Link: ConnectionType ctSerial or ctTCP; BaudRate is a driver code; times in ms. Tables:
    // FieldType true means a string field. Device: outputs of the methods; Date and Time are
    // inputs of SetDate, ConfirmDate, SetTime.
#define KASSOR_DECLARE_METHOD(NAME) std::int32_t NAME();
#define KASSOR_DECLARE_READONLY(NAME, TYPE) TYPE NAME() const;
#define KASSOR_DECLARE_PROPERTY(NAME, TYPE) \
    KASSOR_DECLARE_READONLY(NAME, TYPE)     \
    void Set##NAME(TKassorIn<TYPE> AValue);

    KASSOR_METHODS(KASSOR_DECLARE_METHOD)
    KASSOR_PROPERTIES(KASSOR_DECLARE_PROPERTY, KASSOR_DECLARE_READONLY)

#undef KASSOR_DECLARE_PROPERTY
#undef KASSOR_DECLARE_READONLY
#undef KASSOR_DECLARE_METHOD

private:
    template <typename T>
    T Get(std::string_view AName) const;

    std::unique_ptr<IKassorBackend> FBackend;
};
