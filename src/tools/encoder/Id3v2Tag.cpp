#include "Id3v2Tag.h"

namespace kavoth::encoder {

namespace {

void AppendBigEndian32(QByteArray& out, quint32 value) {
    out += static_cast<char>((value >> 24) & 0xff);
    out += static_cast<char>((value >> 16) & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

// The tag header's size is "synchsafe": seven bits per byte, so no byte of
// it can look like an MPEG frame sync.
void AppendSynchsafe32(QByteArray& out, quint32 value) {
    out += static_cast<char>((value >> 21) & 0x7f);
    out += static_cast<char>((value >> 14) & 0x7f);
    out += static_cast<char>((value >> 7) & 0x7f);
    out += static_cast<char>(value & 0x7f);
}

void AppendTextFrame(QByteArray& out, const char* id, const QString& text) {
    // A line break would be shown as garbage by most players.
    const QString value = text.simplified();
    if (value.isEmpty()) {
        return;
    }
    QByteArray body;
    body += '\x01'; // UTF-16 with byte-order mark
    body += '\xff';
    body += '\xfe';
    for (const QChar c : value) {
        body += static_cast<char>(c.unicode() & 0xff);
        body += static_cast<char>(c.unicode() >> 8);
    }
    out += QByteArray(id, 4);
    AppendBigEndian32(out, static_cast<quint32>(body.size()));
    out += QByteArray(2, '\0'); // frame flags
    out += body;
}

// A TXXX frame: its description, then the value, both Latin-1.
void AppendUserTextFrame(QByteArray& out, const char* description, const std::string& value) {
    if (value.empty()) {
        return;
    }
    QByteArray body;
    body += '\x00'; // ISO-8859-1
    body += description;
    body += '\0';
    body += QByteArray::fromStdString(value);
    out += QByteArray("TXXX", 4);
    AppendBigEndian32(out, static_cast<quint32>(body.size()));
    out += QByteArray(2, '\0');
    out += body;
}

} // namespace

QByteArray Id3v2Tag::Build(const Mp3Tags& tags) {
    QByteArray frames;
    AppendTextFrame(frames, "TIT2", tags.title);
    AppendTextFrame(frames, "TPE1", tags.artist);
    AppendTextFrame(frames, "TALB", tags.album);
    AppendTextFrame(frames, "TYER", tags.year);
    AppendTextFrame(frames, "TCON", tags.genre);
    AppendUserTextFrame(frames, "REPLAYGAIN_TRACK_GAIN", tags.replayGain.trackGain);
    AppendUserTextFrame(frames, "REPLAYGAIN_TRACK_PEAK", tags.replayGain.trackPeak);
    AppendUserTextFrame(frames, "REPLAYGAIN_ALBUM_GAIN", tags.replayGain.albumGain);
    AppendUserTextFrame(frames, "REPLAYGAIN_ALBUM_PEAK", tags.replayGain.albumPeak);
    if (frames.isEmpty()) {
        return {};
    }
    QByteArray tag("ID3\x03\x00\x00", 6);
    AppendSynchsafe32(tag, static_cast<quint32>(frames.size()));
    tag += frames;
    return tag;
}

} // namespace kavoth::encoder
