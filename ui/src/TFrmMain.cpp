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
#include <string_view>

#include "DeviceListBox.h"
#include "SmoothProgressBarStyle.h"
#include "WindowMessageEvent.h"
#include "form/FormDesign.h"
#include "platform/DeviceNotifications.h"
#include "uQV8DFU.h"
#include "ui/ClassicLook.h"

namespace ui {
namespace {

using form::ControlId;

// Each row's item stores its device index under this role, and deviceIndexOfRow reads it back from
// there, so a row leads to its device whatever text it shows.
constexpr int kDeviceIndexRole = Qt::UserRole;

// The length is taken from the view, so the text needs no terminating zero and an embedded zero
// byte stays a character; each byte becomes the character of the same code.
QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRect toQRect(const form::Rect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}

// Error texts are ASCII apart from the file names they name, which are in the encoding in which the file
// dialogs returned them.
QString fromFileNameEncoding(const std::string& text) {
    // This reverses the QFile::encodeName in runFileDialog, so a name that the dialog returned
    // reads the same in the message.
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

// Every make call goes through placed, which scales its design rectangle by scale_, so scale_ must
// hold the screen's scale before any control is made; each group box is made before the controls
// it parents.
TFrmMain::TFrmMain(platform::Clock& clock)
    : scale_(screenScale()),
      GrpBxDFUDevices(makeGroupBox(this, ControlId::GrpBxDFUDevices)),
      LstBxDFUDevices(makeListBox(GrpBxDFUDevices, ControlId::LstBxDFUDevices)),
      GrpBxDeviceInfos(makeGroupBox(this, ControlId::GrpBxDeviceInfos)),
      LblProduct(makeLabel(GrpBxDeviceInfos, ControlId::LblProduct)),
      LblVersion(makeLabel(GrpBxDeviceInfos, ControlId::LblVersion)),
      StcTxtProd(makeStaticText(GrpBxDeviceInfos, ControlId::StcTxtProd)),
      StcTxtVers(makeStaticText(GrpBxDeviceInfos, ControlId::StcTxtVers)),
      GrpBxFlashMemory(makeGroupBox(this, ControlId::GrpBxFlashMemory)),
      BtnWrite(makeButton(GrpBxFlashMemory, ControlId::BtnWrite)),
      BtnRead(makeButton(GrpBxFlashMemory, ControlId::BtnRead)),
      ChckBxSector1(makeCheckBox(GrpBxFlashMemory, ControlId::ChckBxSector1)),
      ChckBxSector2(makeCheckBox(GrpBxFlashMemory, ControlId::ChckBxSector2)),
      PrgrsBrStatus(makeProgressBar(this, ControlId::PrgrsBrStatus)),
      SvDlgRead(makeFileDialog(form::kSvDlgRead)),
      GrpBxMessages(makeGroupBox(this, ControlId::GrpBxMessages)),
      LblMessage1(makeMessageLine(GrpBxMessages, ControlId::LblMessage1)),
      LblMessage2(makeMessageLine(GrpBxMessages, ControlId::LblMessage2)),
      OpnDlgWrite(makeFileDialog(form::kOpnDlgWrite)),
      LblFlash(makeLabel(GrpBxDeviceInfos, ControlId::LblFlash)),
      StcTxtSize(makeStaticText(GrpBxDeviceInfos, ControlId::StcTxtSize)),
      registration_(*this),
      logic_(*this, clock) {
    setObjectName(fromLatin1(form::kWindow.name));
    setWindowTitle(fromLatin1(form::kWindow.caption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vondrel.xpm")));
    // A single border with the system menu and the minimise button: no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The design rectangle in screen pixels: at a scale of 1.5, a designed width of 300 becomes
    // 450, and the window keeps that size because it is fixed.
    const QRect designed = scaled(toQRect(form::kWindow.rect));
    setFixedSize(designed.size());
    move(designed.topLeft());
    // The form's colour is the system's button face.
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);

    // orderTabs finds the controls by the object names that placed gave them, so it runs after all
    // of them exist.
    orderTabs();
    connectEvents();
    // Through handleEvent, a std::exception from FormCreate becomes an error box instead of
    // leaving the constructor.
    handleEvent([this] { logic_.FormCreate(); });
}

TFrmMain::~TFrmMain() {
    // The same holds while the window is destroyed: a std::exception from FormDestroy is shown,
    // not thrown out of the destructor.
    handleEvent([this] { logic_.FormDestroy(); });
}

QRect TFrmMain::scaled(const QRect& design) const {
    // Each value is rounded on its own: at a scale of 1.25, x = 10 becomes 13 and width = 30
    // becomes 38, so the right edge (51) need not equal the scaled edge of 40 (50).
    const auto scale = [this](int value) { return qRound(value * scale_); };
    return {scale(design.x()), scale(design.y()), scale(design.width()), scale(design.height())};
}

template <typename Control>
Control* TFrmMain::placed(Control* control, ControlId id) const {
    const form::ControlDesign& design = form::control(id);
    control->setObjectName(fromLatin1(design.name));
    control->setGeometry(scaled(toQRect(design.rect)));
    return control;
}

QGroupBox* TFrmMain::makeGroupBox(QWidget* parent, ControlId id) {
    return placed(new QGroupBox(fromLatin1(form::control(id).caption), parent), id);
}

QListWidget* TFrmMain::makeListBox(QWidget* parent, ControlId id) {
    // The pointer is returned as a QListWidget, but connectEvents and selectedDeviceRow cast it
    // back to DeviceListBox, which holds because it is built as one here.
    auto* list = placed<QListWidget>(new DeviceListBox(parent), id);
    // With a single selection, the first selected item that selectedRow takes is the only one.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setSortingEnabled(false);
    return list;
}

QLabel* TFrmMain::makeLabel(QWidget* parent, ControlId id) {
    auto* label = placed(new QLabel(fromLatin1(form::control(id).caption), parent), id);
    // Device strings are shown as the characters they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An opaque label repaints alone: nothing behind it has to be painted first.
    label->setAutoFillBackground(true);
    return label;
}

QLabel* TFrmMain::makeStaticText(QWidget* parent, ControlId id) {
    QLabel* text = makeLabel(parent, id);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setLineWidth(1);
    return text;
}

QLabel* TFrmMain::makeMessageLine(QWidget* parent, ControlId id) {
    QLabel* line = makeLabel(parent, id);
    // One line, centred; a longer text is cut at both edges.
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setWordWrap(false);
    return line;
}

QPushButton* TFrmMain::makeButton(QWidget* parent, ControlId id) {
    auto* button = placed(new QPushButton(fromLatin1(form::control(id).caption), parent), id);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* TFrmMain::makeCheckBox(QWidget* parent, ControlId id) {
    auto* box = placed(new QCheckBox(fromLatin1(form::control(id).caption), parent), id);
    // A sector box starts disabled and unticked; only setSectorBox changes either.
    box->setEnabled(false);
    box->setChecked(false);
    box->setAutoFillBackground(true);
    return box;
}

QProgressBar* TFrmMain::makeProgressBar(QWidget* parent, ControlId id) {
    auto* bar = placed(new QProgressBar(parent), id);
    bar->setOrientation(Qt::Horizontal);
    bar->setTextVisible(false);
    // The style lives as long as the bar: a child is deleted after its parent's widget part.
    auto* style = new SmoothProgressBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    // With both ends at 0 the style's filledWidth returns 0, so the bar starts empty.
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setAutoFillBackground(true);
    return bar;
}

QFileDialog* TFrmMain::makeFileDialog(const form::FileDialogDesign& design) {
    // Qt reads the pattern from the parentheses of the filter's description.
    auto* dialog = new QFileDialog(this, fromLatin1(design.title), QDir::currentPath(),
                                   fromLatin1(form::kFileFilterDescription));
    dialog->setObjectName(fromLatin1(design.name));
    // The same dialog on every desktop; no prompt before a file is replaced. Any name may be chosen,
    // also of a file that does not exist: opening it is the reader's test.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // A save dialog for a Save design, an open dialog for every other purpose.
    dialog->setAcceptMode(design.purpose == form::FileDialogDesign::Purpose::Save ? QFileDialog::AcceptSave
                                                                                  : QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(fromLatin1(form::kDefaultExtension));
    // The design's file name is proposed the first time; runFileDialog replaces it with the last
    // chosen one.
    dialog->selectFile(fromLatin1(design.fileName));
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
    // The design lists the controls that take the focus in their tab order (Write before Read, although
    // it stands below it).
    QWidget* previous = nullptr;
    // Each focus-taking control is chained after the one before it, so the order of kControls is
    // the tab order; controls that take no focus are skipped and do not break the chain.
    for (const form::ControlDesign& design : form::kControls) {
        if (!form::takesFocus(design.kind)) {
            continue;
        }
        QWidget* next = findChild<QWidget*>(fromLatin1(design.name));
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, next);
        }
        previous = next;
    }
}

void TFrmMain::connectEvents() {
    // The cast holds because makeListBox built the list as a DeviceListBox; only its rowChosen,
    // which fires on the user's choices, reaches the logic.
    connect(static_cast<DeviceListBox*>(LstBxDFUDevices), &DeviceListBox::rowChosen, this,
            [this] { handleEvent([this] { logic_.LstBxDFUDevicesClick(); }); });
    // Each button's click runs the logic through handleEvent, so an exception from it ends in an
    // error box.
    connect(BtnRead, &QPushButton::clicked, this, [this] { handleEvent([this] { logic_.BtnReadClick(); }); });
    connect(BtnWrite, &QPushButton::clicked, this,
            [this] { handleEvent([this] { logic_.BtnWriteClick(); }); });
}

void TFrmMain::post(const platform::WindowMessage& message) {
    // The message is queued: it reaches customEvent when the event loop next runs, and Qt deletes
    // the event after delivering it.
    QCoreApplication::postEvent(this, new WindowMessageEvent(message));
}

void TFrmMain::customEvent(QEvent* event) {
    // Custom events of any other type are ignored.
    if (event->type() == WindowMessageEvent::type()) {
        dispatch(static_cast<WindowMessageEvent*>(event)->message());
    }
}

void TFrmMain::dispatch(const platform::WindowMessage& message) {
    switch (message.message) {
        case platform::WM_DEVICECHANGE:
            // The message is captured by reference; handleEvent runs the handler before it
            // returns, while the message still exists.
            handleEvent([this, &message] { logic_.WMDeviceChange(message.wParam, message.lParam); });
            break;
        case WM_DFU_DEVICES_CHANGED:
            handleEvent([this] { logic_.WMDfuDevicesChanged(); });
            break;
        default:
            break;
    }
}

// Only std::exception and its subclasses are caught; anything else leaves the handler.
void TFrmMain::handleEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showModalError(fromLatin1(form::kProgramName), fromFileNameEncoding(error.what()));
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
    // When a runner is set, it stands in for exec and its result is returned as the dialog's.
    const int result = modalRunner_ ? modalRunner_(dialog) : dialog.exec();
    // A dialog may have covered any part of the window, so the next Update repaints all of it even
    // when nothing else changed.
    coveredByDialog_ = true;
    return result;
}

std::optional<std::string> TFrmMain::runFileDialog(QFileDialog& dialog) {
    if (runModal(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // value(0) gives an empty name when the list of selected files is empty.
    const QString chosen = dialog.selectedFiles().value(0);
    // Proposed again the next time the dialog runs.
    dialog.selectFile(chosen);
    // Back to the file system's 8-bit encoding, which fromFileNameEncoding decodes again for
    // messages.
    const QByteArray local = QFile::encodeName(chosen);
    return std::string(local.constData(), static_cast<std::size_t>(local.size()));
}

platform::WindowHandle TFrmMain::windowHandle() const {
    return registration_.handle();
}

void TFrmMain::showText(QLabel& label, const std::string& latin1) {
    const QString text = fromLatin1(latin1);
    // Setting the same text again is skipped, so it does not mark the window changed and Update
    // can return at once.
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
    // Repaints only when a pixel of the fill moves: on a 200-pixel bar the contents are 196 wide,
    // so with a maximum of 1000 a value of 4 fills 0 pixels and 6 fills 1, and only the second
    // step repaints.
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
    // QProgressBar::setValue ignores a value outside the range, so it is clamped first; with the
    // range 0..0 every position becomes 0.
    PrgrsBrStatus->setValue(std::clamp(position, PrgrsBrStatus->minimum(), PrgrsBrStatus->maximum()));
    noteProgressMoved(filledBefore);
}

void TFrmMain::clearDeviceRows() {
    // An empty list is left alone, so clearing it again marks nothing as changed.
    if (LstBxDFUDevices->count() > 0) {
        LstBxDFUDevices->clear();
        rowsChanged_ = true;
        changed_ = true;
    }
}

void TFrmMain::addDeviceRow(const std::string& text, std::uint32_t deviceIndex) {
    auto* item = new QListWidgetItem(fromLatin1(text));
    item->setData(kDeviceIndexRole, deviceIndex);
    // The row's height is the designed item height at the screen's scale.
    item->setSizeHint(QSize(-1, qRound(form::kListItemHeight * scale_)));
    LstBxDFUDevices->addItem(item);
    rowsChanged_ = true;
    changed_ = true;
}

int TFrmMain::deviceRowCount() const {
    return LstBxDFUDevices->count();
}

void TFrmMain::selectDeviceRow(int row) {
    // Selecting the selected row again marks nothing; a selection made here never fires rowChosen,
    // so the logic is not told of it as a choice.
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
    // item gives null for a row outside 0 to count - 1, -1 included, and that becomes an exception
    // here.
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
    // Sector One maps to the first box, and any other sector to the second.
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
    // Nothing was marked since the last Update and no dialog has covered the window: nothing to
    // paint.
    if (!changed_ && !coveredByDialog_) {
        return;
    }
    changed_ = false;
    if (rowsChanged_) {
        // The list lays its rows out when the event loop next runs; Update cannot wait for that.
        rowsChanged_ = false;
        // Laying the rows out now makes the list's repaint below show the new rows.
        LstBxDFUDevices->doItemsLayout();
    }
    if (coveredByDialog_) {
        coveredByDialog_ = false;
        // A synchronous repaint of the whole window paints over whatever a dialog left; the
        // partial pass below would not reach areas that no control marked.
        repaint();
        return;
    }
    // The controls that changed have asked Qt for a repaint; this paints exactly those areas now, in
    // one pass, as the platform's own update of a window paints its invalid region.
    QEvent paintChanged(QEvent::UpdateRequest);
    // Sent, not posted: the pending update regions are painted before Update returns.
    QCoreApplication::sendEvent(this, &paintChanged);
}

std::optional<std::string> TFrmMain::runSaveDialog() {
    // The save dialog is SvDlgRead, the open dialog below is OpnDlgWrite.
    return runFileDialog(*SvDlgRead);
}

std::optional<std::string> TFrmMain::runOpenDialog() {
    return runFileDialog(*OpnDlgWrite);
}

void TFrmMain::showErrorBox(const std::string& message) {
    // Unlike handleEvent's errors, which carry the program's name, these carry the error box's own
    // caption; the message text goes through the same file-name decoding.
    showModalError(fromLatin1(form::kErrorBoxCaption), fromFileNameEncoding(message));
}

}  // namespace ui
