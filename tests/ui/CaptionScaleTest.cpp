// SPDX-License-Identifier: MIT
// The window's captions scale with the screen: at 144 and 192 dots per inch each caption's text sets a
// box of pixels as large as at 96, times the ratio by which the window scales, so that it looks as it
// does at 96, only larger. The window at each density is measured by the CaptionInk program in a process
// of its own. Run with the classic font, and (CLASSIC_FONT_HIDDEN=1) with the fallback.
#include <QMap>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "CaptionSpace.h"

namespace {

constexpr int kDesignDotsPerInch = 96;
constexpr int kDenseDotsPerInch[] = {144, 192};

// The caption boxes of the window at one density, in device pixels.
struct Measurement {
    double devicePixelRatio = 0;
    QMap<QString, QSize> ink;
};

// Runs the measuring program on a screen of that density. Empty when it failed, with its output logged.
Measurement measureAt(int dotsPerInch) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dotsPerInch));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CAPTION_INK), {});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0) {
        qWarning("%s", program.readAllStandardError().constData());
        return {};
    }
    Measurement measurement;
    for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields[0] == "devicePixelRatio") {
            measurement.devicePixelRatio = fields[1].toDouble();
        } else if (fields.size() == 3) {
            measurement.ink.insert(QString::fromLatin1(fields[0]),
                                   QSize(fields[1].toInt(), fields[2].toInt()));
        }
    }
    return measurement;
}

// A scaled extent is as expected within one design pixel, whose edges fall between device pixels, or 3 %
// where a scalable font's hinting rounds each size its own way.
bool scalesTo(int measured, int designExtent, double scale) {
    const double expected = designExtent * scale;
    return std::abs(measured - expected) <= std::max(scale, 0.03 * expected);
}

}  // namespace

class CaptionScaleTest : public QObject {
    Q_OBJECT

    QMap<int, Measurement> measured;

  private slots:
    void initTestCase() {
        for (int dotsPerInch : {kDesignDotsPerInch, kDenseDotsPerInch[0], kDenseDotsPerInch[1]}) {
            const Measurement measurement = measureAt(dotsPerInch);
            QVERIFY2(measurement.ink.size() == static_cast<qsizetype>(std::size(kCaptionedControls)),
                     qPrintable(QStringLiteral("at %1 dpi").arg(dotsPerInch)));
            measured.insert(dotsPerInch, measurement);
        }
        // Qt scales the window by the device pixel ratio.
        for (int dotsPerInch : kDenseDotsPerInch) {
            QCOMPARE(measured[dotsPerInch].devicePixelRatio / measured[kDesignDotsPerInch].devicePixelRatio,
                     dotsPerInch / double{kDesignDotsPerInch});
        }
    }

    void captionsScaleWithTheWindow_data() {
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<QString>("name");
        for (int dotsPerInch : kDenseDotsPerInch) {
            for (const char* name : kCaptionedControls) {
                QTest::addRow("%d dpi, %s", dotsPerInch, name) << dotsPerInch << QString::fromLatin1(name);
            }
        }
    }

    void captionsScaleWithTheWindow() {
        QFETCH(int, dotsPerInch);
        QFETCH(QString, name);
        const QSize design = measured[kDesignDotsPerInch].ink[name];
        const QSize dense = measured[dotsPerInch].ink[name];
        QVERIFY2(!design.isEmpty(), "the caption sets no pixel at 96 dpi");
        const double scale = dotsPerInch / double{kDesignDotsPerInch};
        QVERIFY2(scalesTo(dense.width(), design.width(), scale) &&
                     scalesTo(dense.height(), design.height(), scale),
                 qPrintable(QStringLiteral("%1 x %2 device pixels at 96 dpi, %3 x %4 at %5 dpi")
                                .arg(design.width())
                                .arg(design.height())
                                .arg(dense.width())
                                .arg(dense.height())
                                .arg(dotsPerInch)));
    }
};

QTEST_GUILESS_MAIN(CaptionScaleTest)
#include "CaptionScaleTest.moc"
