#include "ui/ClassicLook.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QScreen>
#include <QStyleFactory>

namespace ui {
namespace {

// Debian's fonts-wine installs its fonts outside the folders that fontconfig searches.
constexpr char kWineFontFolder[] = "/usr/share/wine/fonts";
constexpr char kClassicFamily[] = "MS Sans Serif";
constexpr int kClassicPixelSize = 11;

// Makes the classic fonts known to the application when the system's font configuration lacks them.
void addMissingClassicFonts() {
    struct ClassicFont {
        const char* family;
        const char* file;
    };
    static constexpr ClassicFont kFonts[] = {{kClassicFamily, "ms_sans_serif.ttf"}, {"Tahoma", "tahoma.ttf"}};
    for (const ClassicFont& font : kFonts) {
        if (!QFontDatabase::hasFamily(QString::fromLatin1(font.family))) {
            QFontDatabase::addApplicationFont(QDir(QString::fromLatin1(kWineFontFolder)).filePath(font.file));
        }
    }
}

}  // namespace

double screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() / kDesignDotsPerInch : 1.0;
}

QFont classicFont() {
    QFont font;
    // Tahoma, FreeSans and Liberation Sans are scalable and within a few per cent of its text widths.
    font.setFamilies({QString::fromLatin1(kClassicFamily), QStringLiteral("Tahoma"),
                      QStringLiteral("FreeSans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(qRound(kClassicPixelSize * screenScale()));
    font.setWeight(QFont::Normal);
    // The bitmap font draws nothing through the text shaper.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

void applyClassicLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
    addMissingClassicFonts();
    QApplication::setFont(classicFont());
}

}  // namespace ui
