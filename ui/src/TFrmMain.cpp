// SPDX-License-Identifier: MIT
#include "ui/TFrmMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>

#include "DeviceListBox.h"
#include "SmoothProgressBarStyle.h"
#include "WindowMessageEvent.h"
#include "platform/DeviceNotifications.h"
#include "uQV8DFU.h"
#include "ui/ClassicLook.h"

namespace ui {
namespace {

constexpr char kCaption[] = "Vondrel V0.0";
constexpr QSize kClientSize{489, 252};
constexpr QPoint kPosition{358, 32};
constexpr int kListItemHeight = 13;
constexpr char kFileFilter[] = "Motorola Files (*.s19)";
constexpr char kDefaultSuffix[] = "s19";
constexpr int kDeviceIndexRole = Qt::UserRole;

QString fromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Error texts are ASCII apart from the file names they name, which are in the encoding in which the file
// dialogs returned them.
QString fromFileNameEncoding(const std::string& text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

TFrmMain::TFrmMain(platform::Clock& clock)
    : scale_(screenScale()),
      GrpBxDFUDevices(makeGroupBox(this, "GrpBxDFUDevices", "DFU Devices (PID=DF11h)", {8, 8, 209, 113})),
      LstBxDFUDevices(makeListBox(GrpBxDFUDevices, "LstBxDFUDevices", {16, 24, 177, 73})),
      GrpBxDeviceInfos(makeGroupBox(this, "GrpBxDeviceInfos", "Device Informations", {224, 8, 257, 113})),
      LblProduct(makeLabel(GrpBxDeviceInfos, "LblProduct", "Product :", {16, 32, 43, 13})),
      LblVersion(makeLabel(GrpBxDeviceInfos, "LblVersion", "Version :", {17, 56, 41, 13})),
      StcTxtProd(makeStaticText(GrpBxDeviceInfos, "StcTxtProd", {64, 32, 177, 17})),
      StcTxtVers(makeStaticText(GrpBxDeviceInfos, "StcTxtVers", {64, 56, 105, 17})),
      GrpBxFlashMemory(makeGroupBox(this, "GrpBxFlashMemory", "Flash Memory", {8, 128, 209, 97})),
      BtnWrite(makeButton(GrpBxFlashMemory, "BtnWrite", "Write", {24, 56, 75, 25})),
      BtnRead(makeButton(GrpBxFlashMemory, "BtnRead", "Read", {24, 24, 75, 25})),
      ChckBxSector1(makeCheckBox(GrpBxFlashMemory, "ChckBxSector1", "Sector 1", {128, 32, 73, 17})),
      ChckBxSector2(makeCheckBox(GrpBxFlashMemory, "ChckBxSector2", "Sector 2", {128, 56, 73, 17})),
      PrgrsBrStatus(makeProgressBar(this, "PrgrsBrStatus", {8, 232, 473, 17})),
      SvDlgRead(makeFileDialog("SvDlgRead", "Save Flash Memory Content", true, "Read.s19")),
      GrpBxMessages(makeGroupBox(this, "GrpBxMessages", "Messages", {224, 128, 257, 97})),
      LblMessage1(makeMessageLine(GrpBxMessages, "LblMessage1", "No device connected.", {10, 37, 239, 13})),
      LblMessage2(makeMessageLine(GrpBxMessages, "LblMessage2", "", {10, 53, 239, 13})),
      OpnDlgWrite(makeFileDialog("OpnDlgWrite", "Write Flash Memory", false, "Write.s19")),
      LblFlash(makeLabel(GrpBxDeviceInfos, "LblFlash", "Flash :", {25, 80, 31, 13})),
      StcTxtSize(makeStaticText(GrpBxDeviceInfos, "StcTxtSize", {64, 80, 41, 17})),
      registration_(*this),
      logic_(*this, clock) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vondrel.xpm")));
    // A single border with the system menu and the minimise button: no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(scaled({{}, kClientSize}).size());
    move(scaled({kPosition, QSize()}).topLeft());
    // The form's colour is the system's button face.
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    orderTabs();
    connectEvents();
    handleEvent([this] { logic_.FormCreate(); });
}

TFrmMain::~TFrmMain() {
    handleEvent([this] { logic_.FormDestroy(); });
}

QRect TFrmMain::scaled(const QRect& design) const {
    const auto scale = [this](int value) { return qRound(value * scale_); };
    return {scale(design.x()), scale(design.y()), scale(design.width()), scale(design.height())};
}

QGroupBox* TFrmMain::makeGroupBox(QWidget* parent, const char* name, const char* caption,
                                  const QRect& design) {
    auto* box = new QGroupBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(scaled(design));
    return box;
}

QListWidget* TFrmMain::makeListBox(QWidget* parent, const char* name, const QRect& design) {
    auto* list = new DeviceListBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(scaled(design));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setSortingEnabled(false);
    return list;
}

QLabel* TFrmMain::makeLabel(QWidget* parent, const char* name, const char* caption, const QRect& design) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(scaled(design));
    // Device strings are shown as the characters they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An opaque label repaints alone: nothing behind it has to be painted first.
    label->setAutoFillBackground(true);
    return label;
}

QLabel* TFrmMain::makeStaticText(QWidget* parent, const char* name, const QRect& design) {
    QLabel* text = makeLabel(parent, name, "", design);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setLineWidth(1);
    return text;
}

QLabel* TFrmMain::makeMessageLine(QWidget* parent, const char* name, const char* caption,
                                  const QRect& design) {
    QLabel* line = makeLabel(parent, name, caption, design);
    // One line, centred; a longer text is cut at both edges.
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setWordWrap(false);
    return line;
}

QPushButton* TFrmMain::makeButton(QWidget* parent, const char* name, const char* caption,
                                  const QRect& design) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(scaled(design));
    button->setAutoDefault(false);
    return button;
}

QCheckBox* TFrmMain::makeCheckBox(QWidget* parent, const char* name, const char* caption,
                                  const QRect& design) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(scaled(design));
    box->setEnabled(false);
    box->setChecked(false);
    box->setAutoFillBackground(true);
    return box;
}

QProgressBar* TFrmMain::makeProgressBar(QWidget* parent, const char* name, const QRect& design) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(scaled(design));
    bar->setOrientation(Qt::Horizontal);
    bar->setTextVisible(false);
    // The style lives as long as the bar: a child is deleted after its parent's widget part.
    auto* style = new SmoothProgressBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setAutoFillBackground(true);
    return bar;
}

QFileDialog* TFrmMain::makeFileDialog(const char* name, const char* title, bool forSaving,
                                      const char* fileName) {
    auto* dialog = new QFileDialog(this, QString::fromLatin1(title), QDir::currentPath(),
                                   QString::fromLatin1(kFileFilter));
    dialog->setObjectName(QString::fromLatin1(name));
    // The same dialog on every desktop; no prompt before a file is replaced. Any name may be chosen,
    // also of a file that does not exist: opening it is the reader's test.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QString::fromLatin1(kDefaultSuffix));
    dialog->selectFile(QString::fromLatin1(fileName));
    dialog->setSizeGripEnabled(true);
    // The file name's completer shows its list in a window of its own, which the dialog's closing
    // would leave on the screen.
    connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            completer->popup()->hide();
        }
    });
    return dialog;
}

void TFrmMain::orderTabs() {
    // Write comes before Read although it stands below it.
    QWidget* const order[] = {LstBxDFUDevices, BtnWrite, BtnRead, ChckBxSector1, ChckBxSector2};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void TFrmMain::connectEvents() {
    connect(static_cast<DeviceListBox*>(LstBxDFUDevices), &DeviceListBox::rowChosen, this,
            [this] { handleEvent([this] { logic_.LstBxDFUDevicesClick(); }); });
    connect(BtnRead, &QPushButton::clicked, this, [this] { handleEvent([this] { logic_.BtnReadClick(); }); });
    connect(BtnWrite, &QPushButton::clicked, this,
            [this] { handleEvent([this] { logic_.BtnWriteClick(); }); });
}

void TFrmMain::post(const platform::WindowMessage& message) {
    QCoreApplication::postEvent(this, new WindowMessageEvent(message));
}

void TFrmMain::customEvent(QEvent* event) {
    if (event->type() == WindowMessageEvent::type()) {
        dispatch(static_cast<WindowMessageEvent*>(event)->message());
    }
}

void TFrmMain::dispatch(const platform::WindowMessage& message) {
    switch (message.message) {
        case platform::WM_DEVICECHANGE:
            handleEvent([this, &message] { logic_.WMDeviceChange(message.wParam, message.lParam); });
            break;
        case WM_DFU_DEVICES_CHANGED:
            handleEvent([this] { logic_.WMDfuDevicesChanged(); });
            break;
        default:
            break;
    }
}

void TFrmMain::handleEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showModalError(QString::fromLatin1(kProgramName), fromFileNameEncoding(error.what()));
    }
}

void TFrmMain::showModalError(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
    runModal(box);
}

void TFrmMain::setModalRunner(ModalRunner runner) {
    modalRunner_ = std::move(runner);
}

int TFrmMain::runModal(QDialog& dialog) {
    const int result = modalRunner_ ? modalRunner_(dialog) : dialog.exec();
    coveredByDialog_ = true;
    return result;
}

std::optional<std::string> TFrmMain::runFileDialog(QFileDialog& dialog) {
    if (runModal(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().value(0);
    // Proposed again the next time the dialog runs.
    dialog.selectFile(chosen);
    const QByteArray local = QFile::encodeName(chosen);
    return std::string(local.constData(), static_cast<std::size_t>(local.size()));
}

platform::WindowHandle TFrmMain::windowHandle() const {
    return registration_.handle();
}

void TFrmMain::showText(QLabel& label, const std::string& latin1) {
    const QString text = fromLatin1(latin1);
    if (label.text() != text) {
        label.setText(text);
        changed_ = true;
    }
}

void TFrmMain::setMessage1(const std::string& text) {
    showText(*LblMessage1, text);
}

void TFrmMain::setMessage2(const std::string& text) {
    showText(*LblMessage2, text);
}

void TFrmMain::noteProgressMoved(int filledBefore) {
    if (SmoothProgressBarStyle::filledWidth(*PrgrsBrStatus) != filledBefore) {
        PrgrsBrStatus->update();
        changed_ = true;
    }
}

void TFrmMain::setProgressMax(int maximum) {
    const int filledBefore = SmoothProgressBarStyle::filledWidth(*PrgrsBrStatus);
    // A position beyond the new maximum comes down to it, as on the classic progress bar.
    if (PrgrsBrStatus->value() > maximum) {
        PrgrsBrStatus->setValue(maximum);
    }
    PrgrsBrStatus->setRange(0, maximum);
    noteProgressMoved(filledBefore);
}

void TFrmMain::setProgressPosition(int position) {
    const int filledBefore = SmoothProgressBarStyle::filledWidth(*PrgrsBrStatus);
    PrgrsBrStatus->setValue(std::clamp(position, PrgrsBrStatus->minimum(), PrgrsBrStatus->maximum()));
    noteProgressMoved(filledBefore);
}

void TFrmMain::clearDeviceRows() {
    if (LstBxDFUDevices->count() > 0) {
        LstBxDFUDevices->clear();
        rowsChanged_ = true;
        changed_ = true;
    }
}

void TFrmMain::addDeviceRow(const std::string& text, std::uint32_t deviceIndex) {
    auto* item = new QListWidgetItem(fromLatin1(text));
    item->setData(kDeviceIndexRole, deviceIndex);
    item->setSizeHint(QSize(-1, qRound(kListItemHeight * scale_)));
    LstBxDFUDevices->addItem(item);
    rowsChanged_ = true;
    changed_ = true;
}

int TFrmMain::deviceRowCount() const {
    return LstBxDFUDevices->count();
}

void TFrmMain::selectDeviceRow(int row) {
    if (selectedDeviceRow() == row) {
        return;
    }
    LstBxDFUDevices->setCurrentRow(row);
    changed_ = true;
}

int TFrmMain::selectedDeviceRow() const {
    return static_cast<const DeviceListBox*>(LstBxDFUDevices)->selectedRow();
}

std::uint32_t TFrmMain::deviceIndexOfRow(int row) const {
    const QListWidgetItem* item = LstBxDFUDevices->item(row);
    if (item == nullptr) {
        throw std::out_of_range("The device list has no row " + std::to_string(row) + ".");
    }
    return item->data(kDeviceIndexRole).toUInt();
}

void TFrmMain::setInfoText(logic::InfoField field, const std::string& text) {
    switch (field) {
        case logic::InfoField::Product:
            showText(*StcTxtProd, text);
            break;
        case logic::InfoField::Version:
            showText(*StcTxtVers, text);
            break;
        case logic::InfoField::Size:
            showText(*StcTxtSize, text);
            break;
    }
}

void TFrmMain::setSectorBox(device::Sector sector, bool enabled, bool ticked) {
    QCheckBox* box = sector == device::Sector::One ? ChckBxSector1 : ChckBxSector2;
    if (box->isEnabled() != enabled || box->isChecked() != ticked) {
        box->setEnabled(enabled);
        box->setChecked(ticked);
        changed_ = true;
    }
}

bool TFrmMain::sectorTicked(device::Sector sector) const {
    return (sector == device::Sector::One ? ChckBxSector1 : ChckBxSector2)->isChecked();
}

void TFrmMain::Update() {
    if (!changed_ && !coveredByDialog_) {
        return;
    }
    changed_ = false;
    if (rowsChanged_) {
        // The list lays its rows out when the event loop next runs; Update cannot wait for that.
        rowsChanged_ = false;
        LstBxDFUDevices->doItemsLayout();
    }
    if (coveredByDialog_) {
        coveredByDialog_ = false;
        repaint();
        return;
    }
    // The controls that changed have asked Qt for a repaint; this paints exactly those areas now, in
    // one pass, as the platform's own update of a window paints its invalid region.
    QEvent paintChanged(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &paintChanged);
}

std::optional<std::string> TFrmMain::runSaveDialog() {
    return runFileDialog(*SvDlgRead);
}

std::optional<std::string> TFrmMain::runOpenDialog() {
    return runFileDialog(*OpnDlgWrite);
}

void TFrmMain::showErrorBox(const std::string& message) {
    showModalError(QStringLiteral("Error"), fromFileNameEncoding(message));
}

}  // namespace ui
