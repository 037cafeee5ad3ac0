#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "driver/KassorBackend.h"
#include "platform/Clock.h"

// A register behind the driver, in-process and on a manual clock, for tests of timing: a call
// that gets no answer costs the driver's Timeout on the clock, any other call one millisecond.
// Before its first reboot it answers on any link; after it, only on the links given. Used on one
// thread at a time.
class TFakeRegister {
public:
    using TField = std::tuple<int, int, int>;
    using TValue = std::variant<std::int32_t, std::string>;

    explicit TFakeRegister(platform::IClock& AClock);
    // Back to a freshly made register with an empty journal.
    void Reset();

    // A driver backend talking to this register.
    std::unique_ptr<IKassorBackend> CreateBackend();

    std::uint32_t RebootMs = 5000;
    std::set<std::string> ListensAfterReboot; // "address:port"
    // After its reboot it answers on whatever address it is reached at, as one set up as asked.
    bool ListensAnywhereAfterReboot = false;
    bool SerialAfterReboot = true;
    // Result codes instead of carrying out a call: by method ("RebootKKT") or by written field
    // ("WriteTable 21.1.6"); the description is FailureText, else "Ошибка устройства <code>".
    std::map<std::string, std::int32_t> Failures;
    std::map<std::string, std::string> FailureTexts;
    // Fields the register keeps itself, by milliseconds since its reboot ended.
    std::function<std::optional<std::int32_t>(const TField& AField, std::uint64_t ASinceBootMs)> LiveField;

    std::map<TField, TValue> Tables;
    // "Method" or "Method detail", with "@<ms>" for the link and reboot calls.
    std::vector<std::string> Journal;

private:
    friend class TFakeBackend;
    std::int32_t Invoke(std::map<std::string, TKassorValue>& AProps, const std::string& AMethod);

    platform::IClock& FClock;
    bool FRebooted = false;
    std::uint64_t FRebootEndsMs = 0;
};
