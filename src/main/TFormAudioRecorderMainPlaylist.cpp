// Track names, renaming, the audio source data, M3U export and the MP3
// encoder hand-off, as commands of the main window.

#include "main/TFormAudioRecorderMain.h"

#include "dialogs/TFormAudioFileInfo.h"
#include "dialogs/TFormEdit.h"
#include "dialogs/TFormRecorderOptions.h"
#include "dialogs/TFormTrackNames.h"
#include "main/EncoderDiscovery.h"
#include "main/TTrackGrid.h"
#include "platform/Platform.h"
#include "playlist/M3UExport.h"
#include "playlist/TM3uListBox.h"
#include "settings/KVRegistry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>

using kavoth::MsgKind;
using kavoth::settings::HKEY_CURRENT_USER;
using kavoth::settings::RegReadValue;
using kavoth::settings::RegValue;
using kavoth::settings::RegWriteValue;

namespace {

const QString kMainSettingsKey = "Software\\Kavoth";
const QString kSaveFailed = "Can not save the file list to the registry!";

// Hands every mouse press in the grid to the main window, after the grid
// itself has seen it, so that a left press has already made its cell
// current.
class GridPressFilter : public QObject {
public:
    using Pressed = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)>;
    GridPressFilter(QObject* parent, Pressed pressed)
        : QObject(parent), FPressed(std::move(pressed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const Qt::MouseButton button = press->button();
            const Qt::KeyboardModifiers modifiers = press->modifiers();
            QMetaObject::invokeMethod(
                this, [this, button, modifiers] { FPressed(button, modifiers); },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Pressed FPressed;
};

} // namespace

void TFormAudioRecorderMain::ConnectPlaylistCommands() {
    connect(Rename1, &QAction::triggered, this, &TFormAudioRecorderMain::Rename1Click);
    connect(miTrackNames, &QAction::triggered, this, &TFormAudioRecorderMain::miTrackNamesClick);
    connect(miAudioSourceData, &QAction::triggered, this,
            &TFormAudioRecorderMain::miAudioSourceDataClick);
    connect(ExporttoM3UList1, &QAction::triggered, this,
            &TFormAudioRecorderMain::ExporttoM3UList1Click);
    connect(miMP3Encoder, &QAction::triggered, this, &TFormAudioRecorderMain::miMP3EncoderClick);
    Grid->viewport()->installEventFilter(
        new GridPressFilter(Grid, [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            GridMouseDown(button, modifiers);
        }));
}

// ---- Renaming ---------------------------------------------------------------

void TFormAudioRecorderMain::Rename1Click() {
    EditCurrentTrackName();
}

void TFormAudioRecorderMain::GridMouseDown(Qt::MouseButton, Qt::KeyboardModifiers modifiers) {
    // A press with Shift held selects a run of tracks and renames nothing.
    if (modifiers & Qt::ShiftModifier) {
        return;
    }
    // Any other press renames; only the left button moves the current cell
    // first, which the grid has done by now.
    EditCurrentTrackName();
}

void TFormAudioRecorderMain::EditCurrentTrackName() {
    const int row = Row();
    if (row == 0 || row >= RowCount() || !FController.May(RecorderController::Command::Rename)) {
        return;
    }
    // The recorder still writes into that file: it keeps its name, and its
    // tags come when it is closed.
    if (IsRecordingRow(row)) {
        statusBar()->showMessage("The track being recorded keeps its name until it is stopped.",
                                 5000);
        return;
    }
    FormEdit->ApplyLook(Grid->font(), QColor(0, 255, 0), QColor(0, 0, 0));
    FormEdit->move(x() + static_cast<int>(std::lround(width() / 2.0 - FormEdit->width() / 2.0)),
                   y() + static_cast<int>(std::lround(height() / 2.0 - FormEdit->height() / 2.0)));
    const QString oldName = Cell(1, row);
    const QString oldPath = TrackPath(row);
    FormEdit->SetEditText(oldName);
    FormEdit->exec();
    // The dialog ran its own event loop: a recording or an edit may have
    // started meanwhile, and the rows may have moved.
    if (!FController.May(RecorderController::Command::Rename) || Row() != row ||
        TrackPath(row) != oldPath || IsRecordingRow(row)) {
        return;
    }
    // The file keeps its kind: a FLAC track's new name ends in ".flac".
    const bool flac =
        kavoth::audio::TrackFileTypeOf(oldName.toStdString()) == kavoth::audio::TrackFileType::Flac;
    const QString newName = FormEdit->NameWithExtension(flac ? "FLAC" : "WAV");
    if (newName.isEmpty() || newName == oldName) {
        SetCell(1, row, oldName);
        return;
    }
    SetCell(1, row, newName);
    // The track is renamed where it was recorded.
    const QString folder = TrackFolder(row);
    const kavoth::audio::TrackTags tags = TrackTagsFor(newName);
    struct Outcome {
        bool renamed = false;
        QStringList failures;
    };
    const auto outcome = std::make_shared<Outcome>();
    // A track that has just ended may still be closing, and its tags on
    // their way in under the old name: the rename waits for the writer.
    RunWithProgress(
        "Renaming the track...",
        [outcome, folder, oldName, newName, tags](const kavoth::trackedit::Progress&) {
            // QFile::rename never replaces an existing file.
            outcome->renamed = RecorderController::IsPlainFileName(newName) &&
                               RecorderController::IsPlainFileName(oldName) &&
                               QFile::rename(folder + "/" + oldName, folder + "/" + newName);
            if (!outcome->renamed) {
                return;
            }
            RecorderController::MovePeakCache(folder + "/" + oldName, folder + "/" + newName);
            // The title follows the name.
            try {
                kavoth::audio::WriteTags(QFile::encodeName(folder + "/" + newName).toStdString(),
                                         tags);
            } catch (const kavoth::audio::TagError& error) {
                outcome->failures << QString::fromStdString(error.what());
            }
        },
        [this, outcome, row, oldName](const QString& failure) {
            if (!outcome->renamed) {
                SetCell(1, row, oldName);
            }
            if (!failure.isEmpty()) {
                outcome->failures << failure;
            }
            ReportTagFailures(outcome->failures);
        });
}

// A name the file system would read as a path, or not as a name of this
// folder at all, is refused like any other rename it refuses.
// ---- Track names and source data --------------------------------------------

void TFormAudioRecorderMain::miTrackNamesClick() {
    if (!FController.May(RecorderController::Command::ChangeOptions)) {
        return;
    }
    FormTrackNames->Execute();
}

void TFormAudioRecorderMain::miAudioSourceDataClick() {
    if (!FController.May(RecorderController::Command::ChangeOptions)) {
        return;
    }
    try {
        if (FSourceData->Path().isEmpty()) {
            FSourceData->SetPath(OutputFolder());
        }
        if (!FormAudioFileInfo->EditEntry(*FSourceData)) {
            return;
        }
        if (!FSourceData->Path().isEmpty()) {
            SetOutputFolder(FSourceData->Path());
        }
        FormAudioFileInfo->SaveSourceData(kMainSettingsKey);
        if (Row() > 0 && RowCount() > 1) {
            for (int i = 0; i < FController.Playlist().EntryCount(); ++i) {
                FController.Playlist().Entries(i).AssignTags(*FSourceData);
            }
        }
    } catch (const std::exception& e) {
        FPlatform.MessageBox(this, MsgKind::Error, QString::fromStdString(e.what()), kavoth::mbOK);
        return;
    }
    RetagAllTracks();
}

// ---- Export and the MP3 hand-off ----------------------------------------------

void TFormAudioRecorderMain::UpdatePlaylistPaths() {
    // Each entry names its track where the track is.
    QStringList paths;
    for (int row = 1; row < RowCount(); ++row) {
        paths << TrackFolder(row) + "/" + Cell(1, row);
    }
    kavoth::playlist::UpdatePlaylistPaths(FController.Playlist(), paths);
}

void TFormAudioRecorderMain::ExporttoM3UList1Click() {
    ExportPlaylist();
}

void TFormAudioRecorderMain::ExportPlaylist() {
    const QString fileName = FPlatform.SaveFileName(this, "Save As", OutputFolder() + "/*.m3u",
                                                    "MP3 Unit (*.M3U *.m3u)");
    if (fileName.isEmpty()) {
        return;
    }
    try {
        UpdatePlaylistPaths();
        FController.Playlist().SaveToFile(fileName);
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Error, kSaveFailed, kavoth::mbOK);
        return;
    }
    // The exported tracks are an album: once every one is measured, they
    // take its ReplayGain values.
    if (FController.ListLoudness().measured()) {
        RetagAllTracks();
    }
}

void TFormAudioRecorderMain::miMP3EncoderClick() {
    HandOffToEncoder();
}

void TFormAudioRecorderMain::HandOffToEncoder() {
    try {
        UpdatePlaylistPaths();
        FController.Playlist().SaveToFile(FSessionPlaylistPath);
    } catch (const std::exception&) {
        FPlatform.MessageBox(this, MsgKind::Error, kSaveFailed, kavoth::mbOK);
        return;
    }
    RegWriteValue(HKEY_CURRENT_USER, kavoth::kEncoderKey, "SessionFile",
                  RegValue(FSessionPlaylistPath));
    RunAndWait(FindEncoderProgram());
}

QString TFormAudioRecorderMain::FindEncoderProgram() {
    using namespace kavoth;
    const QString folder =
        RegReadValue(HKEY_CURRENT_USER, kEncoderKey, "Path", RegValue(kDefaultEncoderFolder))
            .toString();
    const QString name =
        RegReadValue(HKEY_CURRENT_USER, kEncoderKey, "Filename", RegValue(kDefaultEncoderProgram))
            .toString();
    return EncoderProgramPath(folder, name);
}

void TFormAudioRecorderMain::RunAndWait(const QString& program) {
    // A bare name is a file of the current folder, as the hand-off expects,
    // not a program to look for on the search path.
    const QString path = QDir::current().absoluteFilePath(program);
    // The result is not looked at: the encoder reports to the user itself.
    FPlatform.RunAndWait(this, path, {}, QDir::currentPath());
}

void TFormAudioRecorderMain::ProbeEncoderLibrary() {
    using namespace kavoth;
    const QString library =
        RegReadValue(HKEY_CURRENT_USER, kEncoderKey, "FhgEncoder", RegValue(kDefaultEncoderLibrary))
            .toString();
    const QString warning =
        EncoderLibraryWarning(library, FPlatform.ProbeLibrary(library, EncoderEntryPoints()));
    if (!warning.isEmpty()) {
        FPlatform.MessageBox(this, MsgKind::Information, warning, kavoth::mbOK);
    }
}
