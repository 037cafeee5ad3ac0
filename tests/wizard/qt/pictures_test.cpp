// Renders the main window on every page and the adapter dialog to PNG files, in the order a user
// meets them, with an index page; ORVANE_PICTURES_DIR names the folder (default: pictures/ in the
// build folder). The pictures are for people to look at; the test only checks they were written.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "qt/IPAddressEdit.h"
#include "qt/PageControls.h"
#include "qt/fmuAdapterParamsDlg.h"
#include "qt/fmuSelectWifiMode.h"
#include "qt/fmuSelectWorkType.h"
#include "qt/fmuSetupEthernetParams.h"
#include "qt/fmuSetupWifiParams.h"

namespace fs = std::filesystem;

namespace {

// Extends the window fixture with a folder for the pictures, created in the constructor, and an
// index that records them in the order they are saved.
class WindowPictures : public WizardWindow {
protected:
    WindowPictures()
    {
        const char* Folder = std::getenv("ORVANE_PICTURES_DIR");
        // An unset or empty ORVANE_PICTURES_DIR falls back to the build-time default folder.
        FFolder = Folder && *Folder ? fs::path(Folder) : fs::path(ORVANE_DEFAULT_PICTURES_DIR);
        fs::create_directories(FFolder);
    }

    void Save(QWidget& AWidget, const std::string& AName, const std::string& ATitle)
    {
        // Pending events are handled first, so the grab shows the widget's latest layout and
        // texts.
        QApplication::processEvents();
        const auto File = AName + ".png";
        // A failed save records a fatal failure and returns from Save before the picture is
        // indexed.
        ASSERT_TRUE(AWidget.grab().save(QString::fromStdString((FFolder / File).string()))) << File;
        FIndex.emplace_back(File, ATitle);
    }

    void SaveWindow(const std::string& AName) { Save(*FMain, AName, Caption()); }

    void WriteIndex()
    {
        std::ofstream Html(FFolder / "index.html");
        Html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>orvane</title></head><body>\n";
        for (const auto& [File, Title] : FIndex)
            Html << "<h3>" << File << ": " << Title << "</h3>\n<img src=\"" << File << "\">\n";
        Html << "</body></html>\n";
    }

    fs::path FFolder;
    std::vector<std::pair<std::string, std::string>> FIndex;
};

TEST_F(WindowPictures, EveryPageAndTheAdapterDialog)
{
    {
        TDriverConfigFile Missing("");
        FMain = std::make_unique<TfmMain>();
        FMain->show();
        SaveWindow("00-connect-driver-missing");
        FMain.reset();
    }
    Open({"--family", "w", "--description", "ККТ Vantrel-W (эмулятор)"});
    SaveWindow("00-connect");
    ClickNext();
    SaveWindow("01-search");
    ClickNext();
    SaveWindow("02-work-type");

    const struct {
        TWorkType Type;
        const char* Name;
    } AddressPages[] = {{wtNCM, "03-ncm"}, {wtRNDIS, "04-rndis"}, {wtEthernet, "05-ethernet"}};
    // Each address page is pictured and then left with Back, which returns to the work type page
    // for the next choice.
    for (const auto& A : AddressPages) {
        Choose(*Page<TfmSelectWorkType>().List(), A.Type);
        ClickNext();
        SaveWindow(A.Name);
        ClickBack();
    }
    Choose(*Page<TfmSelectWorkType>().List(), wtEthernet);
    ClickNext();
    Page<TfmSetupEthernetParams>().DynamicButton()->click();
    SaveWindow("05-ethernet-dhcp");
    Page<TfmSetupEthernetParams>().StaticButton()->click();
    Page<TfmSetupEthernetParams>().ProxyBox()->setChecked(true);
    ClickNext();
    SaveWindow("07-check-proxy");
    // With the service marked as not installed, Home and four Next clicks reach the check page
    // again; the work type page preselects Ethernet from the previous pass.
    FSystemctl.SetInstalled(false);
    ClickHome();
    ClickNext();
    ClickNext();
    ClickNext();
    ClickNext();
    SaveWindow("07-check-proxy-not-installed");
    FDialogs.QueryAnswers = {true};
    ClickNext();
    SaveWindow("06-progress");

    ClickNext();
    // The register restarts after the setup on a timer of its own, and the next search probes its
    // line only once.
    ASSERT_TRUE(TEmulatedRegister::AnswersOnLine(FixtureComNumber, std::chrono::seconds(60)));
    ClickNext();
    ClickNext();
    Choose(*Page<TfmSelectWorkType>().List(), wtWifi);
    ClickNext();
    SaveWindow("08-wifi-mode");
    Choose(*Page<TfmSelectWifiMode>().List(), WiFiModePowerSaving);
    ClickNext();
    SaveWindow("10-wifi-params");
    ClickNext();
    SaveWindow("09-wifi-point");

    // The dialog is pictured with each option and then cancelled, so IP and Mask are not used
    // afterwards.
    FDialogs.ModalAction = [this](QDialog& ADialog) {
        auto& D = static_cast<TfmAdapterParamsDlg&>(ADialog);
        ADialog.show();
        Save(ADialog, "20-adapter-dialog", "Внимание!");
        D.rbCustom->click();
        Save(ADialog, "21-adapter-dialog-custom", "Внимание!");
        return AdapterDialogCancel;
    };
    std::string IP;
    std::string Mask;
    ExecuteAdapterParamsDlg(IP, Mask);

    // The index is written after every picture is saved, and then each indexed file must exist and
    // be non-empty.
    WriteIndex();
    for (const auto& [File, Title] : FIndex)
        EXPECT_GT(fs::file_size(FFolder / File), 0u) << File;
    std::cout << "pictures: " << (FFolder / "index.html").string() << "\n";
}

} // namespace
