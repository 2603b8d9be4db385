#pragma once
// The program's pictures, drawn in code: the transport buttons, the slider
// track and thumb, the recording lamp, the tool bar glyphs, the bottom
// panel's background and the application icon. Black faces, lime symbols,
// grey metal rims and a red dot for Record.
//
// Pictures come with real transparency: where the button list keys out
// white (Record, Stop, Eject, the slider pictures) the returned pixmaps are
// already transparent. Each picture is drawn once and kept in the
// application's pixmap cache, so the functions are cheap to call from paint
// events. UI thread only, after the QApplication exists.

#include <QIcon>
#include <QPixmap>
#include <QSize>

enum class ToolGlyphKind {
    New,     // clear the session
    Font,    // font and colour
    Browser, // the home page
    Email,   // the support page
    Help,    // the help file
};

class AudioGraphics {
public:
    AudioGraphics() = delete;

    // Index into the record-button list.
    enum RecordButtonIndex {
        Eject = 0,
        Next = 1,
        Play = 2,
        Previous = 3,
        Record = 4,
        Pause = 5,
        Stop = 6,
        LampOn = 7,
        LampOff = 8,
        SliderThumb = 9,
        SliderTrack = 10,
    };
    static constexpr int RecordButtonCount = 11;

    // Play is 70 x 70 and the other transport buttons 44 x 44, so the three
    // buttons of a row and the counters below fit the 209 x 184 button
    // panel. The slider track is stretched to the slider's width by its
    // middle (see SliderTrackCap). An empty size outside the list.
    static QSize RecordButtonSize(int index);
    // A null pixmap outside the list.
    static QPixmap RecordButton(int index);
    // Width of each rounded end of the slider track that must not be
    // stretched.
    static constexpr int SliderTrackCap = 4;

    // 23 x 23, for the flat tool bar buttons.
    static QPixmap ToolGlyph(ToolGlyphKind kind);
    // A dark brushed-metal plate of the given size for the bottom panel.
    static QPixmap PanelBackground(QSize size);
    static QIcon AppIcon();
};
