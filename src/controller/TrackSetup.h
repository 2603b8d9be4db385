#pragma once
// What a new track takes from the options and the dialogs around the
// controller: the recording format, the file type, the held sound and the
// quiet-cut lead, the folder and name of the track and what it is tagged
// with. The window answers from its options, track names and source data;
// tests answer with fixed values. Asked when a track starts, never while
// buffers arrive.
//
// Threads: the UI thread only.

#include "audio/TrackFileType.h"
#include "audio/TrackTags.h"
#include "audio/WaveFormat.h"
#include "playlist/TM3UData.h"
#include "settings/SplitSettingsStore.h"

#include <QString>

class TrackSetup {
public:
    virtual ~TrackSetup() = default;

    // The format and file type the options ask for now.
    virtual kavoth::audio::WaveFormat Format() = 0;
    virtual kavoth::audio::TrackFileType FileType() = 0;
    // The held sound before a track and the quiet cut's lead.
    virtual kavoth::settings::TrackEdgeOptions Edges() = 0;
    // The folder the source data name for new tracks; empty for the output
    // folder.
    virtual QString SourceFolder() = 0;
    // The name for the track that the counter text ("001") stands for: the
    // next one of the track names list, or the counter's own. Takes a name
    // of the list.
    virtual QString NameFor(const QString& counterText) = 0;
    // The next NameFor answers a name of the list.
    virtual bool NextNameIsListed() = 0;
    // The name the counter gives without the list.
    virtual QString CounterName(const QString& counterText) = 0;
    // The playlist entry and the tags of a track named `name`.
    virtual TM3UData EntryFor(const QString& name) = 0;
    virtual kavoth::audio::TrackTags TagsFor(const QString& name) = 0;
    // A track's name is settled and its file is about to be created: what
    // named it is stored (the counter is stored by the controller).
    virtual void NameSettled() = 0;
};
