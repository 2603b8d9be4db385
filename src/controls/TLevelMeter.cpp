#include "controls/TLevelMeter.h"

#include "base/UiThread.h"

#include <QPainter>

#include <algorithm>

TLevelMeter::TLevelMeter(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(RefreshIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TLevelMeter::Poll);
}

void TLevelMeter::showEvent(QShowEvent*) {
    FTimer.start(RefreshIntervalMs);
}

// Hidden or minimised, the meter shows nothing and looks at nothing; the tap
// keeps the highest peak for the first look when it is shown again.
void TLevelMeter::hideEvent(QHideEvent*) {
    FTimer.stop();
}

void TLevelMeter::SetConnector(kavoth::audio::Connector* connector) {
    if (FConnector != nullptr) {
        disconnect(FConnector, nullptr, this, nullptr);
    }
    FConnector = connector;
    if (FConnector != nullptr) {
        connect(FConnector, &kavoth::audio::Connector::levelsPublished, this,
                &TLevelMeter::LevelsPublished);
    }
    Poll();
}

void TLevelMeter::SetChannel(Channel channel) {
    FChannel = channel;
}

void TLevelMeter::SetBarColor(const QColor& color) {
    if (FBarColor != color) {
        FBarColor = color;
        update();
    }
}

void TLevelMeter::SetBackgroundColor(const QColor& color) {
    if (FBackgroundColor != color) {
        FBackgroundColor = color;
        update();
    }
}

void TLevelMeter::SetDecay(int perRefresh) {
    FDecay = std::max(0, perRefresh);
}

void TLevelMeter::Poll() {
    KAVOTH_UI_THREAD();
    FSinceLook.start();
    const bool mayChange = Look(FDecay);
    if (!mayChange) {
        FTimer.stop();
    } else if (isVisible() && FTimer.interval() != RefreshIntervalMs) {
        FTimer.start(RefreshIntervalMs);
    }
}

void TLevelMeter::LevelsPublished() {
    KAVOTH_UI_THREAD();
    if (!isVisible()) {
        return;
    }
    // News comes with each read of the input, about every 50 to 90 ms: the
    // bar falls by the time gone, as it would under the timer's looks.
    const qint64 sinceLook = FSinceLook.isValid() ? FSinceLook.elapsed() : RefreshIntervalMs;
    FSinceLook.start();
    if (FSinceNews.isValid()) {
        FNewsGapMs = FSinceNews.restart();
    } else {
        FSinceNews.start();
    }
    const qint64 time =
        std::clamp<qint64>(sinceLook, RefreshIntervalMs, HoldPolls * RefreshIntervalMs);
    if (Look(static_cast<int>(FDecay * time / RefreshIntervalMs))) {
        // The timer waits out a pause in the news: two looks' time, or half
        // as long again as the last gap between news, so that it never wakes
        // the window between steadily coming news.
        FTimer.start(static_cast<int>(
            std::clamp<qint64>(FNewsGapMs * 3 / 2, 2 * RefreshIntervalMs, MaxNewsWaitMs)));
    } else {
        FTimer.stop();
    }
}

bool TLevelMeter::Look(int decay) {
    kavoth::audio::LevelTap* tap = FConnector != nullptr ? FConnector->input() : nullptr;
    if (tap == nullptr) {
        ShowLevel(0);
        return false;
    }
    const int peak = tap->take(FChannel);
    if (peak == kavoth::audio::LevelTap::kNothing) {
        if (++FPollsWithoutNews < HoldPolls) {
            return true;
        }
        ShowLevel(FLevel - decay);
        return FLevel > 0;
    }
    FPollsWithoutNews = 0;
    ShowLevel(std::max(std::min(peak, FullScale), FLevel - decay));
    return true;
}

void TLevelMeter::ShowLevel(int level) {
    level = std::max(level, 0);
    if (level == FLevel) {
        return;
    }
    // A level that moves within one pixel of the bar leaves the picture as
    // it was; painting it anyway would cost a repaint of the window about 30
    // times a second for a steady sound.
    const bool moved = BarWidth(level) != BarWidth(FLevel);
    FLevel = level;
    if (moved) {
        update();
    }
}

int TLevelMeter::BarWidth(int level) const {
    return static_cast<int>(static_cast<long long>(width()) * level / FullScale);
}

QSize TLevelMeter::sizeHint() const {
    return {150, 10};
}

QSize TLevelMeter::minimumSizeHint() const {
    return {20, 4};
}

void TLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FBackgroundColor);
    const int bar = BarWidth(FLevel);
    if (bar > 0) {
        painter.fillRect(0, 0, bar, height(), FBarColor);
    }
    // A thin frame shows where the bar runs while the input is silent.
    painter.setPen(FBarColor.darker(300));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
