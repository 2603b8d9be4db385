/*
 * Checks the drawn pictures through their sizes, a few telling pixels and their cache keys, not by
 * comparing whole images. Corner pixels stand for the transparent surroundings and centre pixels
 * for the opaque face, so details of the drawing can change without breaking a test.
 */
#include "controls/AudioGraphics.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(AudioGraphics, RecordButtonsHaveTheirLayoutSizes) {
    const struct {
        int index;
        QSize size;
    } cases[] = {
        {AudioGraphics::Eject, {44, 44}},       {AudioGraphics::Next, {44, 44}},
        {AudioGraphics::Play, {70, 70}},        {AudioGraphics::Previous, {44, 44}},
        {AudioGraphics::Record, {44, 44}},      {AudioGraphics::Stop, {44, 44}},
        {AudioGraphics::SliderThumb, {11, 21}}, {AudioGraphics::SliderTrack, {100, 7}},
    };
    for (const auto& c : cases) {
        const QPixmap picture = AudioGraphics::RecordButton(c.index);
        EXPECT_EQ(picture.size(), c.size) << c.index;
        EXPECT_EQ(AudioGraphics::RecordButtonSize(c.index), c.size) << c.index;
    }
    // The nearest invalid index on either side of the range must give a null picture.
    for (int outside : {-1, AudioGraphics::RecordButtonCount}) {
        EXPECT_TRUE(AudioGraphics::RecordButton(outside).isNull()) << outside;
    }
}

TEST(AudioGraphics, RoundButtonsAreTransparentOutsideTheRim) {
    for (int index = 0; index < AudioGraphics::RecordButtonCount; ++index) {
        const QImage image = AudioGraphics::RecordButton(index).toImage();
        // The slider's parts are not round, so the corner and centre checks do not apply to them.
        if (index == AudioGraphics::SliderThumb || index == AudioGraphics::SliderTrack) {
            continue;
        }
        ASSERT_FALSE(image.isNull()) << index;
        // In a 44 by 44 picture a circle reaches 22 pixels from the centre, while the corners lie
        // about 31 away.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << index;
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0) << index;
        const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
        EXPECT_EQ(qAlpha(middle), 255) << index;
    }
}

TEST(AudioGraphics, PicturesAreDrawnOnceAndCached) {
    // Pixmaps share a cache key when they share their data. Drawing the same picture twice would
    // give equal pixels but different keys, so equal keys show that the first drawing was reused.
    EXPECT_EQ(AudioGraphics::RecordButton(AudioGraphics::Play).cacheKey(),
              AudioGraphics::RecordButton(AudioGraphics::Play).cacheKey());
    EXPECT_EQ(AudioGraphics::ToolGlyph(ToolGlyphKind::Help).cacheKey(),
              AudioGraphics::ToolGlyph(ToolGlyphKind::Help).cacheKey());
    EXPECT_EQ(AudioGraphics::PanelBackground(QSize(588, 202)).cacheKey(),
              AudioGraphics::PanelBackground(QSize(588, 202)).cacheKey());
    // The size has to be part of what the cache looks up, or a resized panel would get the old
    // picture.
    EXPECT_NE(AudioGraphics::PanelBackground(QSize(588, 202)).cacheKey(),
              AudioGraphics::PanelBackground(QSize(600, 202)).cacheKey());
}

TEST(AudioGraphics, GlyphsPanelAndIcon) {
    for (ToolGlyphKind kind : {ToolGlyphKind::New, ToolGlyphKind::Font, ToolGlyphKind::Browser,
                               ToolGlyphKind::Email, ToolGlyphKind::Help}) {
        const QImage glyph = AudioGraphics::ToolGlyph(kind).toImage();
        EXPECT_EQ(glyph.size(), QSize(23, 23)) << static_cast<int>(kind);
        EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0) << static_cast<int>(kind);
        // Pixel 11 is the exact middle of 23, with 11 pixels on either side.
        EXPECT_EQ(qAlpha(glyph.pixel(11, 11)), 255) << static_cast<int>(kind);
    }

    const QImage panel = AudioGraphics::PanelBackground(QSize(588, 202)).toImage();
    ASSERT_EQ(panel.size(), QSize(588, 202));
    const QColor inside = panel.pixelColor(300, 100);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_LT(inside.lightness(), 60); // dark, for lime text on it
    // One zero dimension is enough to make the size empty.
    EXPECT_TRUE(AudioGraphics::PanelBackground(QSize(0, 202)).isNull());

    const QIcon icon = AudioGraphics::AppIcon();
    EXPECT_FALSE(icon.isNull());
    // QIcon may return a smaller pixmap than requested, so an exact match shows that the icon can
    // fill 32 pixels.
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

} // namespace
