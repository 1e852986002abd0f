// SPDX-License-Identifier: MIT
#include "ui/ClassicLook.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QStyleFactory>
#include <algorithm>
#include <memory>

#include "PixelFont.h"
#include "TrueTypeFont.h"
#include "form/FormDesign.h"

namespace ui {
namespace {

// The design's font, by family, with its pixel size at the design density.
const QString kClassicFamily =
    QString::fromLatin1(form::kFont.family.data(), static_cast<qsizetype>(form::kFont.family.size()));
constexpr int kClassicPixelSize = form::kFont.pixelHeight;
// The classic font's pixels as a scalable font, for screens on which the bitmap font cannot be drawn.
const QString kClassicOutlineFamily = kClassicFamily + QStringLiteral(" Outline");

// Debian's fonts-wine installs the classic font in this folder, which fontconfig does not search, so that
// other programs do not take its fonts for the system's. The program adds it to its own font search.
constexpr char kFontsWineFolder[] = "/usr/share/wine/fonts";

// Scalable sans serif fonts for a system without the classic font; fontconfig substitutes its default
// sans serif when none of them is installed.
constexpr const char* kFallbackFamilies[] = {"DejaVu Sans", "Liberation Sans", "FreeSans"};

// The classic font's width of this text at its design size, measured on the font. A fallback font is made
// no wider than nine tenths of it: proportional fonts spread their widths differently, and the captions
// that the classic font fills to the pixel ("Version :") need that room to stay whole.
constexpr char kWidthReference[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kClassicReferenceWidth = 323;
constexpr double kFallbackWidthShare = 0.9;
constexpr int kSmallestFallbackPixelSize = 6;

struct FontconfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
template <typename T>
using FontconfigPointer = std::unique_ptr<T, FontconfigDeleter>;

// Debian's font configuration rejects bitmap fonts, which the classic font is; the program's own search
// accepts it by family.
QByteArray acceptClassicFamily() {
    return "<fontconfig><selectfont><acceptfont><pattern><patelt name=\"family\"><string>" +
           kClassicFamily.toUtf8() + "</string></patelt></pattern></acceptfont></selectfont></fontconfig>";
}

// Asks fontconfig, under the system's and the user's font configuration (which may reject the folder's
// files), for a TrueType file of the classic family in the given folder. Empty when there is none.
QString classicFontFileInFolder(const char* folder) {
    const FontconfigPointer<FcConfig> config(FcInitLoadConfig());
    const QByteArray acceptance = acceptClassicFamily();
    const QByteArray family = kClassicFamily.toUtf8();
    if (!config ||
        FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(acceptance.constData()),
                                       FcTrue) == FcFalse ||
        FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(folder)) == FcFalse) {
        return {};
    }
    // The folder also holds the family in Windows bitmap files, one per code page; the TrueType file
    // carries them all.
    const FontconfigPointer<FcPattern> pattern(
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, reinterpret_cast<const FcChar8*>(family.constData()),
                       FC_FONTFORMAT, FcTypeString, reinterpret_cast<const FcChar8*>("TrueType"), nullptr));
    const FontconfigPointer<FcObjectSet> objects(FcObjectSetBuild(FC_FILE, nullptr));
    if (!pattern || !objects) {
        return {};
    }
    const FontconfigPointer<FcFontSet> fonts(FcFontList(config.get(), pattern.get(), objects.get()));
    FcChar8* file = nullptr;
    if (!fonts || fonts->nfont == 0 ||
        FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &file) != FcResultMatch) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(file));
}

// Makes the classic font known to the application when the system's font search lacks it.
void addClassicFontFromFontsWine() {
    if (QFontDatabase::hasFamily(kClassicFamily)) {
        return;
    }
    const QString file = classicFontFileInFolder(kFontsWineFolder);
    if (!file.isEmpty()) {
        QFontDatabase::addApplicationFont(file);
    }
}

// The largest pixel size, up to the design's, at which the font that the families resolve to is no wider
// than the classic font allows.
int fallbackPixelSize(QFont font, int designPixelSize, double scale) {
    const double widest = kClassicReferenceWidth * kFallbackWidthShare * scale;
    int pixelSize = designPixelSize;
    for (; pixelSize > kSmallestFallbackPixelSize; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).horizontalAdvance(QString::fromLatin1(kWidthReference)) <= widest) {
            break;
        }
    }
    return pixelSize;
}

// The classic font is a bitmap font: its glyphs have one size in device pixels, while the text is laid out
// in the window's scaled pixels, so that on a denser screen small letters stand spread apart. It is drawn
// as designed only where a design pixel is one device pixel, on every screen the window may be shown on.
bool screensShowDesignPixels() {
    return std::ranges::all_of(QGuiApplication::screens(), [](const QScreen* screen) {
        return qFuzzyCompare(screen->devicePixelRatio() * screen->logicalDotsPerInch(),
                             double{form::kDesignDotsPerInch});
    });
}

// Registers, once, the classic font's pixels as a scalable font with the application: the same letters
// as the bitmap font, each pixel a square that scales with the screen. Its family; empty when the
// classic font is missing.
QString classicOutlineFamily() {
    static const QString family = [] {
        QFont bitmap(kClassicFamily);
        bitmap.setPixelSize(kClassicPixelSize);
        bitmap.setStyleStrategy(QFont::PreferNoShaping);
        if (QFontInfo(bitmap).family() != bitmap.family()) {
            return QString();
        }
        const int id = QFontDatabase::addApplicationFontFromData(
            trueTypeFont(capturePixelFont(bitmap), kClassicOutlineFamily));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

}  // namespace

double screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() / double{form::kDesignDotsPerInch} : 1.0;
}

QFont classicFont() {
    const bool outline = !screensShowDesignPixels();
    const QString classic = outline ? classicOutlineFamily() : kClassicFamily;
    QStringList families;
    if (!classic.isEmpty()) {
        families.append(classic);
    }
    for (const char* fallback : kFallbackFamilies) {
        families.append(QString::fromLatin1(fallback));
    }
    QFont font;
    font.setFamilies(families);
    const double scale = screenScale();
    const int designPixelSize = qRound(kClassicPixelSize * scale);
    font.setPixelSize(designPixelSize);
    font.setWeight(QFont::Normal);
    // The bitmap font draws nothing through the text shaper.
    font.setStyleStrategy(QFont::PreferNoShaping);
    if (classic.isEmpty() || QFontInfo(font).family() != classic) {
        font.setPixelSize(fallbackPixelSize(font, designPixelSize, scale));
    } else if (outline) {
        // The pixels' squares stay where their edges are, not where a hinter would move them.
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    return font;
}

void applyClassicLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
    addClassicFontFromFontsWine();
    QApplication::setFont(classicFont());
}

}  // namespace ui
