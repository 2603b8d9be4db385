// The about box: its texts, its links and the credits banner the registry
// may name.

#include "dialogs/TFormAboutKavoth.h"
#include "controls/TKVButton.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

namespace {

// Makes one temporary folder serve as both the settings folder and the current folder, because the
// banner picture is looked up by a relative name.
class AboutKavothTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root.path() + "/machine").toUtf8());
        previousDir = QDir::currentPath();
        QDir::setCurrent(root.path());
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(previousDir); }

    QTemporaryDir root;
    QString previousDir;
    ScriptedPlatform platform;
};

TEST_F(AboutKavothTest, ShowsNameAndReleaseAcrossThePictureAndOpensBothLinks) {
    TFormAboutKavoth about(nullptr, platform, "Kavoth Audio Recorder", "Release 3.6.4");
    EXPECT_EQ(Control<QLabel>(&about, "lblProgram")->text(), "Kavoth Audio Recorder");
    EXPECT_EQ(Control<QLabel>(&about, "lblVersion")->text(), "Release 3.6.4");
    EXPECT_TRUE(Control<QLabel>(&about, "lblFhGText")->text().isEmpty());
    EXPECT_EQ(Control<QLabel>(&about, "lblProgram")->x(), 2);
    // The label starts 2 pixels in and is 4 narrower than the background, which leaves the same
    // 2-pixel margin on the right.
    EXPECT_EQ(Control<QLabel>(&about, "lblProgram")->width(),
              Control<QWidget>(&about, "Background")->width() - 4);
    EXPECT_EQ(about.size(), QSize(515, 299));

    about.SetLinks("https://home.example/", "https://support.example/");
    Control<TKVButton>(&about, "pbHomepage")->Click();
    Control<TKVButton>(&about, "pbEmail")->Click();
    EXPECT_EQ(platform.opened, QStringList({"https://home.example/", "https://support.example/"}));
}

TEST_F(AboutKavothTest, BannerIsDisabledWhenTheRegistryNamesNoPicture) {
    // Written before the dialog is built, because the button's state is checked straight after
    // construction.
    RegWriteValue(HKEY_CURRENT_USER, TFormAboutKavoth::kCreditsKey, "logo", RegValue(""));
    TFormAboutKavoth about(nullptr, platform, "P", "R");
    EXPECT_FALSE(Control<QPushButton>(&about, "pbCredits")->isEnabled());
}

TEST_F(AboutKavothTest, BannerShowsThePictureFromTheCurrentFolderOrStaysEmptyAndEnabled) {
    {
        // Nothing is stored under "logo" yet, so the default file name applies. That file is not
        // in the temporary folder: the button gets no icon but stays enabled.
        TFormAboutKavoth about(nullptr, platform, "P", "R");
        EXPECT_TRUE(Control<QPushButton>(&about, "pbCredits")->isEnabled())
            << "the default kavoth.bmp is missing";
        EXPECT_TRUE(Control<QPushButton>(&about, "pbCredits")->icon().isNull());
    }
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The relative name lands in the temporary folder that SetUp made current, and the same
    // relative name then goes into the registry.
    ASSERT_TRUE(picture.save("banner.bmp"));
    RegWriteValue(HKEY_CURRENT_USER, TFormAboutKavoth::kCreditsKey, "logo", RegValue("banner.bmp"));
    TFormAboutKavoth about(nullptr, platform, "P", "R");
    EXPECT_TRUE(Control<QPushButton>(&about, "pbCredits")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(&about, "pbCredits")->icon().isNull());
}

// Three clicks give four opened addresses. The first finds no stored homepage and uses the link
// from SetLinks, and the second uses the stored address. The third tries the stored address, is
// told that it failed, and goes on to kFallbackHomePage.
TEST_F(AboutKavothTest, BannerOpensItsStoredAddressTheHomePageOrTheBuiltInOne) {
    TFormAboutKavoth about(nullptr, platform, "P", "R");
    about.SetLinks("https://home.example/", "https://support.example/");
    about.pbCreditsClick();
    // Stored while the dialog already exists: the next click picks it up, so the address is read
    // at each click and not kept from construction.
    RegWriteValue(HKEY_CURRENT_USER, TFormAboutKavoth::kCreditsKey, "homepage",
                  RegValue("https://credits.example/"));
    about.pbCreditsClick();
    platform.shellOpenResult = false;
    about.pbCreditsClick();
    EXPECT_EQ(platform.opened,
              QStringList({"https://home.example/", "https://credits.example/",
                           "https://credits.example/", TFormAboutKavoth::kFallbackHomePage}));
}

} // namespace
