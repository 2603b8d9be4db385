#pragma once
// A horizontal level bar: the peak of one channel of the sound a Connector
// currently feeds, on the 16-bit scale, drawn in the bar colour over the
// background colour (lime on black unless set otherwise). A new peak shows
// at once; after it the bar falls gently, so that short peaks stay readable.
// With no connector, or a connector without input, the bar is empty.
//
// The meter looks at its connector when the connector announces new peaks,
// which comes with every read of the sound shown. Between announcements a
// timer of its own looks about 30 times a second, but only after a pause in
// them (longer than the gaps between steady news) and only while the meter
// is shown and could still change: a bar at
// nothing with nothing coming needs no looks. A look that finds no new
// buffer keeps the bar where it is, so that a source handing its sound over
// less often than the timer looks does not make the bar flicker; a source
// that has stopped lets it fall after a few looks. UI thread only. The
// connector is not owned and must outlive the meter or be unset first.

#include "audio/Connector.h"
#include "audio/LevelTap.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class TLevelMeter : public QWidget {
    Q_OBJECT

public:
    using Channel = kavoth::audio::LevelTap::Channel;
    static constexpr int FullScale = kavoth::audio::LevelTap::kFullScale;
    static constexpr int RefreshIntervalMs = 33;
    // Looks in a row that may find no new buffer before the bar falls.
    static constexpr int HoldPolls = 3;
    // The longest the timer waits for news before it looks itself.
    static constexpr int MaxNewsWaitMs = 200;

    explicit TLevelMeter(QWidget* parent = nullptr);

    kavoth::audio::Connector* Connector() const { return FConnector; }
    void SetConnector(kavoth::audio::Connector* connector);

    Channel GetChannel() const { return FChannel; }
    void SetChannel(Channel channel);

    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& color);
    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor& color);

    // How far the bar falls at each refresh, on the 16-bit scale. The
    // default takes a full-scale bar to nothing in about 1.3 s.
    int Decay() const { return FDecay; }
    void SetDecay(int perRefresh);

    // The level the bar shows, 0 to FullScale.
    int Level() const { return FLevel; }
    // Whether the timer looks: shown, with a bar that may still move.
    bool Looking() const { return FTimer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Takes the channel's peak since the last refresh and moves the bar; the
    // timer's look.
    void Poll();
    // The connector has news: looks now, the bar falling as far as it would
    // have since the last look, and keeps the timer back while news comes.
    void LevelsPublished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Looks at the connector; the bar falls by `decay` when nothing louder
    // came. False when nothing can change until the next news.
    bool Look(int decay);
    void ShowLevel(int level);
    // How many pixels of the bar `level` fills at the meter's width.
    int BarWidth(int level) const;

    kavoth::audio::Connector* FConnector = nullptr;
    Channel FChannel = Channel::Left;
    QColor FBarColor{0x00, 0xFF, 0x00};
    QColor FBackgroundColor{Qt::black};
    int FDecay = FullScale / 40;
    int FLevel = 0;
    int FPollsWithoutNews = 0;
    QTimer FTimer{this};
    QElapsedTimer FSinceLook;
    QElapsedTimer FSinceNews;
    // The last time between two announcements, in milliseconds.
    qint64 FNewsGapMs = 0;
};
