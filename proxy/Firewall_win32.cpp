#include "Firewall.h"

#include <windows.h>

#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>

#include <utility>

#include "FerrolinkError.h"
#include "platform/ComInit.h"
#include "platform/WideText_win32.h"

// Windows Defender Firewall through INetFwPolicy2, as the system's own tools use it, rather than
// by starting netsh and reading its language-dependent text. Every call initialises COM for its
// own thread (the installer's main thread, the service's start thread) for as long as it runs.

namespace {

// A COM interface pointer, released with its owner.
template <class TInterface>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr()
    {
        if (FPointer)
            FPointer->Release();
    }
    TComPtr(TComPtr&& AOther) noexcept : FPointer(std::exchange(AOther.FPointer, nullptr)) {}
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    TComPtr& operator=(TComPtr&&) = delete;

    TInterface* operator->() const { return FPointer; }
    TInterface* Get() const { return FPointer; }
    // For a call that hands out a new reference.
    TInterface** Receive() { return &FPointer; }
    void** ReceiveVoid() { return reinterpret_cast<void**>(&FPointer); }

private:
    TInterface* FPointer = nullptr;
};

// A BSTR made from UTF-8, freed with its owner.
class TBstr {
public:
    explicit TBstr(const std::string& AText) : FValue(SysAllocString(platform::Utf8ToWide(AText).c_str()))
    {
        if (!FValue)
            throw EFerrolinkError("out of memory");
    }
    TBstr() = default;
    ~TBstr() { SysFreeString(FValue); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;

    BSTR Get() const { return FValue; }
    BSTR* Receive() { return &FValue; }
    std::string Text() const { return FValue ? platform::WideToUtf8(FValue) : std::string(); }

private:
    BSTR FValue = nullptr;
};

void Check(HRESULT AResult, const char* AWhat)
{
    if (FAILED(AResult))
        throw EFerrolinkError(std::string(AWhat) + ": " +
                              platform::SystemErrorText(static_cast<unsigned long>(AResult)));
}

TComPtr<INetFwRules> OpenRules()
{
    TComPtr<INetFwPolicy2> policy;
    Check(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2, policy.ReceiveVoid()),
          "the firewall cannot be reached");
    TComPtr<INetFwRules> rules;
    Check(policy->get_Rules(rules.Receive()), "the firewall's rules cannot be read");
    return rules;
}

// Everything but the name, which stays as it is on an existing rule.
void Fill(INetFwRule& ATarget, const TFirewallRule& ARule)
{
    Check(ATarget.put_Description(TBstr(ARule.Description).Get()), "the rule's description");
    Check(ATarget.put_ApplicationName(TBstr(ARule.ProgramPath).Get()), "the rule's program");
    Check(ATarget.put_Protocol(NET_FW_IP_PROTOCOL_TCP), "the rule's protocol");
    Check(ATarget.put_LocalPorts(TBstr(std::to_string(ARule.Port)).Get()), "the rule's port");
    Check(ATarget.put_RemoteAddresses(TBstr(ARule.RemoteAddresses).Get()), "the rule's remote addresses");
    Check(ATarget.put_Direction(NET_FW_RULE_DIR_IN), "the rule's direction");
    Check(ATarget.put_Action(NET_FW_ACTION_ALLOW), "the rule's action");
    Check(ATarget.put_Profiles(NET_FW_PROFILE2_ALL), "the rule's profiles");
    Check(ATarget.put_Enabled(VARIANT_TRUE), "enabling the rule");
}

class TWindowsFirewall final : public IFirewall {
public:
    void AddRule(const TFirewallRule& ARule) override
    {
        const platform::TComInit com(platform::caMultiThreaded, false);
        const TComPtr<INetFwRules> rules = OpenRules();
        RemoveAll(*rules.Get(), ARule.Name);
        TComPtr<INetFwRule> rule;
        Check(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule, rule.ReceiveVoid()),
              "a firewall rule cannot be made");
        Check(rule->put_Name(TBstr(ARule.Name).Get()), "the rule's name");
        Fill(*rule.Get(), ARule);
        Check(rules->Add(rule.Get()), "the firewall refused the rule");
    }

    void RemoveRule(const std::string& AName) override
    {
        const platform::TComInit com(platform::caMultiThreaded, false);
        const TComPtr<INetFwRules> rules = OpenRules();
        RemoveAll(*rules.Get(), AName);
    }

    bool UpdateRule(const TFirewallRule& ARule) override
    {
        const platform::TComInit com(platform::caMultiThreaded, false);
        const TComPtr<INetFwRules> rules = OpenRules();
        TComPtr<INetFwRule> existing;
        if (FAILED(rules->Item(TBstr(ARule.Name).Get(), existing.Receive())) || !existing.Get())
            return false;
        // Written whole each time: the firewall keeps the addresses in a form of its own, so
        // comparing first would save nothing that matters.
        Fill(*existing.Get(), ARule);
        return true;
    }

private:
    // Names need not be unique: Remove takes one rule of the name at a time.
    static void RemoveAll(INetFwRules& ARules, const std::string& AName)
    {
        const TBstr name(AName);
        // Bounded: a firewall that says it removed a rule it keeps must not hang INSTALL.
        constexpr int MaxRulesOfOneName = 64;
        for (int i = 0; i < MaxRulesOfOneName; ++i) {
            TComPtr<INetFwRule> existing;
            if (FAILED(ARules.Item(name.Get(), existing.Receive())) || !existing.Get())
                return;
            Check(ARules.Remove(name.Get()), "the firewall refused to remove the rule");
        }
    }
};

} // namespace

std::unique_ptr<IFirewall> CreateFirewall()
{
    return std::make_unique<TWindowsFirewall>();
}
