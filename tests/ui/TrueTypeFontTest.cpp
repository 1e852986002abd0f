// SPDX-License-Identifier: MIT
// The scalable copy of a pixel font: the TrueType font made of a pixel font's glyphs sets, at n times the
// captured size, each of their pixels as n by n device pixels, and reads back as the same pixel font.
// With the classic bitmap font, the copy draws every Latin-1 character as the bitmap font does, and at
// twice the size as the bitmap font's picture doubled.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QTest>

#include "DesignText.h"
#include "PixelFont.h"
#include "TrueTypeFont.h"
#include "form/FormDesign.h"
#include "ui/ClassicLook.h"

namespace {

// Glyphs with a counter, a descender, a pixel left of the pen, a Latin-1 letter, and a space.
ui::PixelFont samplePixelFont() {
    ui::PixelFont font;
    font.pixelSize = 10;
    font.ascent = 8;
    font.descent = 2;
    font.glyphs = {
        {U' ', 3, {}},
        {U'A', 6, {QRect(0, -7, 5, 2), QRect(0, -5, 1, 5), QRect(4, -5, 1, 5), QRect(1, -3, 3, 1)}},
        {U'g',
         5,
         {QRect(0, -5, 4, 1), QRect(0, -4, 1, 2), QRect(3, -4, 1, 5), QRect(0, -2, 3, 1), QRect(0, 1, 3, 1)}},
        {U'j', 3, {QRect(1, -7, 1, 1), QRect(1, -5, 1, 6), QRect(-1, 1, 2, 1)}},
        {U'\u00E9', 5, {QRect(2, -8, 2, 1), QRect(0, -5, 4, 1), QRect(0, -4, 1, 4), QRect(1, -1, 3, 1)}},
    };
    return font;
}

QString textOf(const ui::PixelFont& font) {
    QString text;
    for (const ui::PixelGlyph& glyph : font.glyphs) {
        text.append(QString::fromUcs4(&glyph.codePoint, 1));
    }
    return text;
}

// The font's picture of the text on white, at devicePixelRatio device pixels per pixel.
QImage picture(const QFont& font, const QString& text, int devicePixelRatio) {
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 8);
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(4, 4 + metrics.ascent()), text);
    return image;
}

// The pixel font's picture of the same text, drawn from its rectangles.
QImage expectedPicture(const ui::PixelFont& font, int devicePixelRatio) {
    int width = 0;
    for (const ui::PixelGlyph& glyph : font.glyphs) {
        width += glyph.advance;
    }
    const QSize size(width + 8, font.ascent + font.descent + 8);
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPoint pen(4, 4 + font.ascent);
    for (const ui::PixelGlyph& glyph : font.glyphs) {
        for (const QRect& pixels : glyph.ink) {
            painter.fillRect(pixels.translated(pen), Qt::black);
        }
        pen.rx() += glyph.advance;
    }
    return image;
}

// The pixels that a glyph sets, whichever rectangles cover them.
QSet<std::pair<int, int>> pixelsOf(const ui::PixelGlyph& glyph) {
    QSet<std::pair<int, int>> pixels;
    for (const QRect& rectangle : glyph.ink) {
        for (int y = rectangle.top(); y <= rectangle.bottom(); ++y) {
            for (int x = rectangle.left(); x <= rectangle.right(); ++x) {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

// Registers the scalable copy of the pixel font under the family and returns a font of it at the
// captured size, drawn without hinting as the window draws it.
QFont loadCopy(const ui::PixelFont& font, const QString& family) {
    const int id = QFontDatabase::addApplicationFontFromData(ui::trueTypeFont(font, family));
    QFont copy(QFontDatabase::applicationFontFamilies(id).value(0));
    copy.setPixelSize(font.pixelSize);
    copy.setStyleStrategy(QFont::PreferNoShaping);
    copy.setHintingPreference(QFont::PreferNoHinting);
    return copy;
}

}  // namespace

class TrueTypeFontTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { ui::applyClassicLook(); }

    void copyKeepsTheFamilyAndTheMetrics() {
        const ui::PixelFont sample = samplePixelFont();
        const QFont copy = loadCopy(sample, QStringLiteral("Pixel Sample"));
        QCOMPARE(QFontInfo(copy).family(), QStringLiteral("Pixel Sample"));
        const QFontMetrics metrics(copy);
        QCOMPARE(metrics.ascent(), sample.ascent);
        QCOMPARE(metrics.descent(), sample.descent);
        for (const ui::PixelGlyph& glyph : sample.glyphs) {
            QVERIFY(metrics.inFontUcs4(glyph.codePoint));
            QCOMPARE(metrics.horizontalAdvance(QString::fromUcs4(&glyph.codePoint, 1)), glyph.advance);
        }
    }

    void copySetsEachPixelAsASquare_data() {
        QTest::addColumn<int>("devicePixelRatio");
        QTest::newRow("at the captured size") << 1;
        QTest::newRow("twice") << 2;
        QTest::newRow("three times") << 3;
    }

    void copySetsEachPixelAsASquare() {
        QFETCH(int, devicePixelRatio);
        const ui::PixelFont sample = samplePixelFont();
        const QFont copy = loadCopy(sample, QStringLiteral("Pixel Sample"));
        QCOMPARE(picture(copy, textOf(sample), devicePixelRatio), expectedPicture(sample, devicePixelRatio));
    }

    void copyReadsBackAsThePixelFont() {
        const ui::PixelFont sample = samplePixelFont();
        const ui::PixelFont captured = ui::capturePixelFont(loadCopy(sample, QStringLiteral("Pixel Sample")));
        QCOMPARE(captured.pixelSize, sample.pixelSize);
        QCOMPARE(captured.ascent, sample.ascent);
        QCOMPARE(captured.descent, sample.descent);
        QMap<char32_t, ui::PixelGlyph> byCodePoint;
        for (const ui::PixelGlyph& glyph : captured.glyphs) {
            byCodePoint.insert(glyph.codePoint, glyph);
        }
        for (const ui::PixelGlyph& glyph : sample.glyphs) {
            QVERIFY(byCodePoint.contains(glyph.codePoint));
            const ui::PixelGlyph readBack = byCodePoint.take(glyph.codePoint);
            QCOMPARE(readBack.advance, glyph.advance);
            QCOMPARE(pixelsOf(readBack), pixelsOf(glyph));
        }
        // No character of another font is taken in: at most the no-break space, which Qt draws as the space.
        for (const ui::PixelGlyph& extra : std::as_const(byCodePoint)) {
            QCOMPARE(extra.codePoint, U'\u00A0');
            QVERIFY(extra.ink.empty());
        }
    }

    // The copy of the classic bitmap font, as the window uses it on a denser screen.
    void classicFontCopyDrawsAsTheBitmapFont() {
        const QFont bitmap = QApplication::font();
        if (QFontInfo(bitmap).family() != designText(form::kFont.family)) {
            QSKIP("The classic font is not installed.");
        }
        const ui::PixelFont classic = ui::capturePixelFont(bitmap);
        // Every printable Latin-1 character.
        QCOMPARE(classic.glyphs.size(), std::size_t{95 + 96});
        const QFont copy = loadCopy(classic, QStringLiteral("Classic Copy"));
        const QString text = textOf(classic);
        const QImage design = picture(bitmap, text, 1);
        QCOMPARE(picture(copy, text, 1), design);
        QImage doubled = design.scaled(design.size() * 2);
        doubled.setDevicePixelRatio(2);
        QCOMPARE(picture(copy, text, 2), doubled);
    }
};

QTEST_MAIN(TrueTypeFontTest)
#include "TrueTypeFontTest.moc"
