// The source data as tags in the track files: each recorded track gets them
// when its file is closed, every listed track when the source data change,
// a renamed track its new title, and the tracks a join or split wrote.

#include "main/TFormAudioRecorderMain.h"

#include "dialogs/TFormAudioFileInfo.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <memory>

using kavoth::MsgKind;
using kavoth::audio::TrackTags;

QString TFormAudioRecorderMain::TrackTitle(const QString& trackName) {
    const qsizetype dot = trackName.lastIndexOf(u'.');
    return dot > 0 ? trackName.left(dot) : trackName;
}

TrackTags TFormAudioRecorderMain::TrackTagsFor(const QString& trackName) const {
    TrackTags tags;
    tags.artist = FormAudioFileInfo->Artist().toStdString();
    tags.album = FormAudioFileInfo->Album().toStdString();
    tags.year = FormAudioFileInfo->YearTag().toStdString();
    tags.genre = FormAudioFileInfo->Genre().toStdString();
    tags.title = TrackTitle(trackName).toStdString();
    return tags;
}

TFormAudioRecorderMain::FileTags TFormAudioRecorderMain::FileTagsFor(const QString& path,
                                                                     const QString& name) const {
    return {path, TrackTagsFor(name)};
}

std::vector<TFormAudioRecorderMain::FileTags>
TFormAudioRecorderMain::FileTagsOfRows(int first, int last) const {
    // The file being recorded is the recorder's to tag when it closes it.
    const QString recording =
        FController.Recorder().isRecording() ? FController.Recorder().fileName() : QString();
    // The tracks take their measured loudness, and the list's album values
    // once every listed track is measured.
    const kavoth::audio::AlbumLoudness album = FController.ListLoudness();
    std::vector<FileTags> jobs;
    for (int row = std::max(1, first); row <= last && row < RowCount(); ++row) {
        const QString path = TrackPath(row);
        if (!path.isEmpty() && path != recording) {
            jobs.push_back(FileTagsFor(path, Cell(1, row)));
            jobs.back().tags.replayGain = FController.ReplayGainOf(row, album);
        }
    }
    return jobs;
}

QStringList TFormAudioRecorderMain::WriteFileTags(const std::vector<FileTags>& jobs,
                                                  const kavoth::trackedit::Progress& progress) {
    QStringList failures;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Files no longer there are nobody's to tag.
        if (QFileInfo(jobs[i].path).isFile()) {
            try {
                kavoth::audio::WriteTags(QFile::encodeName(jobs[i].path).toStdString(),
                                         jobs[i].tags);
            } catch (const kavoth::audio::TagError& error) {
                failures << QString::fromStdString(error.what());
            }
        }
        if (progress) {
            progress(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(jobs.size()));
        }
    }
    return failures;
}

void TFormAudioRecorderMain::RetagAllTracks() {
    if (RowCount() < 2 || !FController.May(RecorderController::Command::Retag)) {
        return;
    }
    FController.Recorder().retagRunningTrack(TrackTagsFor(Cell(1, Row())));
    std::vector<FileTags> jobs = FileTagsOfRows(1, RowCount() - 1);
    if (jobs.empty()) {
        return;
    }
    // Many tracks on a slow disk take a while: the window goes on meanwhile,
    // and a Record asked for waits as it does for a track edit. The tracks
    // still closing are tagged by the writer first, then here.
    const auto failures = std::make_shared<QStringList>();
    RunWithProgress(
        "Writing the tags...",
        [jobs = std::move(jobs), failures](const kavoth::trackedit::Progress& progress) {
            *failures = WriteFileTags(jobs, progress);
        },
        [this, failures](const QString& failure) {
            if (!failure.isEmpty()) {
                *failures << failure;
            }
            ReportTagFailures(*failures);
        });
}

void TFormAudioRecorderMain::ReportTagFailures(const QStringList& failures) {
    if (failures.isEmpty()) {
        return;
    }
    FPlatform.MessageBox(this, MsgKind::Error,
                         failures.join('\n') + "\nThe sound in the track files is not affected.",
                         kavoth::mbOK);
}

// Reported one at a time: while its box is open, tags of further tracks that
// fail (most likely for the same reason) are not reported again.
void TFormAudioRecorderMain::WaveRecorderTagsFailed(const QString& message) {
    if (FTagFailureShown) {
        return;
    }
    FTagFailureShown = true;
    ReportTagFailures({message});
    FTagFailureShown = false;
}
