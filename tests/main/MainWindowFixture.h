#pragma once
// A main window in a scratch world: its own configuration folder, started
// in an empty folder (the output folder), on the scripted sound device and
// with message boxes answered by the test.

#include "main/TFormAudioRecorderMain.h"
#include "settings/KVRegistry.h"
#include "support/Control.h"
#include "support/ScriptedPlatform.h"
#include "support/ScriptedSoundSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("config");
        QDir(root.path()).mkpath("out");
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root.path() + "/machine").toUtf8());
        previousDir = QDir::currentPath();
        QDir::setCurrent(root.path() + "/out");
        if (!firstRun) {
            // The first-run questions would open modal dialogs; only the
            // tests of the first run itself want them.
            kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER, "Software\\Kavoth",
                                            "Installed", true);
        }
        window = std::make_unique<TFormAudioRecorderMain>(*soundSystem, platform);
    }
    void TearDown() override {
        window.reset();
        QDir::setCurrent(previousDir);
    }

    QString OutDir() const { return root.path() + "/out"; }

    // A track edit, a rename or a re-tagging runs, whatever runs beside it.
    bool Editing() const {
        using State = RecorderController::State;
        const State state = window->Controller().state();
        return state == State::Editing || state == State::EditingWhilePlaying ||
               state == State::EditingWhileRecording || state == State::EditingWhileWaiting;
    }
    // Lets the window's edits, renames and tagging, which run off the UI
    // thread, come to their end.
    void WaitUntilEdited() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Editing(); }, 10000));
    }

    // Restarts the program on the same configuration.
    void Restart() {
        window->close();
        window.reset();
        window = std::make_unique<TFormAudioRecorderMain>(*soundSystem, platform);
    }

    // Set in a derived fixture's constructor to start as a new user.
    bool firstRun = false;
    QTemporaryDir root;
    QString previousDir;
    kavoth::audio::ScriptedSoundSystem sound;
    // The window's sound system: the scripted one unless a derived fixture's
    // constructor points it at another.
    kavoth::audio::SoundSystem* soundSystem = &sound;
    ScriptedPlatform platform;
    std::unique_ptr<TFormAudioRecorderMain> window;
};
