#pragma once

#include <memory>

#include "flow/AddressPresenter.h"
#include "flow/CheckProxyPresenter.h"
#include "flow/ConnectDevicePresenter.h"
#include "flow/SearchDevicePresenter.h"
#include "flow/SelectWifiModePresenter.h"
#include "flow/SelectWorkTypePresenter.h"
#include "flow/WifiPointPresenter.h"
#include "flow/WorkProgressPresenter.h"
#include "win32/PageParts.h"
#include "win32/PageView.h"

// The wizard's pages on Windows, one view per presenter, laid out after the pages' design
// (flow/PageDesign.h). User interface thread only.

// The instructions, and the driver warning in red.
class TConnectDevicePage final : public TPageView {
public:
    TConnectDevicePage(TConnectDevicePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TConnectDevicePresenter& FPresenter;
    HWND lbl1 = nullptr;
    HWND lblInfo = nullptr;
};

// The status line with its busy indicator, the list of found registers, stop and repeat; the
// presenter is polled every 100 ms while it searches.
class TSearchDevicePage final : public TPageView {
public:
    TSearchDevicePage(TSearchDevicePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    LRESULT OnNotify(const NMHDR& AHeader) override;
    void OnTimer(UINT_PTR ATimer) override;

private:
    void RenderRows();
    // The model and connection columns fitted to their texts.
    void FitColumns();

    TSearchDevicePresenter& FPresenter;
    HWND lblStatus = nullptr;
    std::unique_ptr<TProgressImage> gifProgress;
    HWND lvDevices = nullptr;
    HWND btnStop = nullptr;
    HWND btnStart = nullptr;
    HWND lblNext = nullptr;
};

// The register's description and firmware, the interfaces to choose from and what they need.
class TSelectWorkTypePage final : public TPageView {
public:
    TSelectWorkTypePage(TSelectWorkTypePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnDrawItem(const DRAWITEMSTRUCT& AItem) override;

private:
    TSelectWorkTypePresenter& FPresenter;
    HWND lblDevice = nullptr;
    HWND lblFirmware = nullptr;
    HWND bvl = nullptr;
    HWND lblInfo = nullptr;
    std::unique_ptr<TChoiceList> listBox;
    HWND memInfo = nullptr;
};

// The address pages (NCM, RNDIS, Ethernet, Wi-Fi parameters): DHCP or static where offered,
// address, mask, gateway, the proxy box and the defaults button.
class TAddressPage final : public TPageView {
public:
    TAddressPage(TAddressPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void OnCommand(int AId, int ACode) override;

private:
    TAddressPresenter& FPresenter;
    HWND rbDynamicIP = nullptr;
    HWND rbStaticIP = nullptr;
    HWND lbl1 = nullptr;
    HWND lbl2 = nullptr;
    HWND lbl3 = nullptr;
    HWND ipStatic = nullptr;
    HWND ipMask = nullptr;
    HWND ipGateway = nullptr;
    HWND lbl4 = nullptr;
    HWND lbl6 = nullptr;
    HWND chkProxy = nullptr;
    HWND btnDefault = nullptr;
    HWND lbl5 = nullptr;
};

// The setup's status, "Прервать", and how it ended; the presenter is polled every 200 ms.
class TWorkProgressPage final : public TPageView {
public:
    TWorkProgressPage(TWorkProgressPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnTimer(UINT_PTR ATimer) override;

private:
    TWorkProgressPresenter& FPresenter;
    std::unique_ptr<TProgressImage> gifProgress;
    HWND edtStatus = nullptr;
    HWND btnStop = nullptr;
    HWND lblResult = nullptr;
    HWND memInfo = nullptr;
    HWND lblFinal = nullptr;
    HWND lblFinal2 = nullptr;
};

// Whether the proxy service is installed and running.
class TCheckProxyPage final : public TPageView {
public:
    TCheckProxyPage(TCheckProxyPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;

private:
    TCheckProxyPresenter& FPresenter;
    HWND lblServiceInstalled = nullptr;
    HWND lblServiceStarted = nullptr;
    HWND lblRecomendation = nullptr;
    HWND lblInfo = nullptr;
};

// The Wi-Fi module's modes.
class TSelectWifiModePage final : public TPageView {
public:
    TSelectWifiModePage(TSelectWifiModePresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void LaidOut() override;
    void OnCommand(int AId, int ACode) override;
    void OnDrawItem(const DRAWITEMSTRUCT& AItem) override;

private:
    TSelectWifiModePresenter& FPresenter;
    HWND lblInfo = nullptr;
    std::unique_ptr<TChoiceList> listBox;
};

// The Wi-Fi network's name and password.
class TWifiPointPage final : public TPageView {
public:
    TWifiPointPage(TWifiPointPresenter& APresenter, TStep AStep);
    void Render() override;

protected:
    void CreateControls() override;
    design::TLayout Design(design::TSize APage, const design::ITextMeasure& AMeasure) const override;
    void OnCommand(int AId, int ACode) override;

private:
    TWifiPointPresenter& FPresenter;
    HWND lbl1 = nullptr;
    HWND edtPointName = nullptr;
    HWND lbl2 = nullptr;
    HWND edtPointPassword = nullptr;
    HWND lbl5 = nullptr;
};
