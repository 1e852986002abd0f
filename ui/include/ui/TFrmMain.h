// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "form/FormDesign.h"
#include "logic/MainLogic.h"
#include "logic/WindowPort.h"
#include "platform/Clock.h"
#include "platform/WindowMessages.h"

class QCheckBox;
class QDialog;
class QFileDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace ui {

// The main window: the controls that show the program's state, the two file dialogs, and the window
// port through which the program's logic (which it owns) drives them. Window events go to the logic's
// handlers; an exception that escapes a handler is shown in a modal error box and the window goes on.
class TFrmMain final : public QWidget, public logic::WindowPort, private platform::MessageSink {
    Q_OBJECT

    // Ahead of the controls: their positions and sizes are scaled by it.
    const double scale_;

  public:
    // Runs a modal dialog (one of the file dialogs, or a message box) and returns how it was closed:
    // QDialog::Accepted or Rejected for a file dialog, the button for a message box. The window's own
    // runner shows the dialog and waits for the user. A test installs one that answers at once, for
    // example for a file dialog `fileDialog.selectFile(name); return QDialog::Accepted;`.
    using ModalRunner = std::function<int(QDialog&)>;

    // Builds the window and runs the logic's FormCreate before it is shown. The logic sleeps on clock.
    explicit TFrmMain(platform::Clock& clock = platform::steadyClock());
    // Runs the logic's FormDestroy.
    ~TFrmMain() override;
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // Replaces how modal dialogs are run; an empty runner restores the window's own.
    void setModalRunner(ModalRunner runner);

    // logic::WindowPort. Texts are Latin-1; file names are returned in the local 8-bit encoding, and the
    // error box's message, which names files, is read in that encoding.
    platform::WindowHandle windowHandle() const override;
    void setMessage1(const std::string& text) override;
    void setMessage2(const std::string& text) override;
    void setProgressMax(int maximum) override;
    void setProgressPosition(int position) override;
    void clearDeviceRows() override;
    void addDeviceRow(const std::string& text, std::uint32_t deviceIndex) override;
    int deviceRowCount() const override;
    void selectDeviceRow(int row) override;
    int selectedDeviceRow() const override;
    std::uint32_t deviceIndexOfRow(int row) const override;
    void setInfoText(logic::InfoField field, const std::string& text) override;
    void setSectorBox(device::Sector sector, bool enabled, bool ticked) override;
    bool sectorTicked(device::Sector sector) const override;
    void Update() override;
    std::optional<std::string> runSaveDialog() override;
    std::optional<std::string> runOpenDialog() override;
    void showErrorBox(const std::string& message) override;

    // The controls, in their declaration order; each one's objectName is its member name.
    QGroupBox* const GrpBxDFUDevices;
    QListWidget* const LstBxDFUDevices;
    QGroupBox* const GrpBxDeviceInfos;
    QLabel* const LblProduct;
    QLabel* const LblVersion;
    QLabel* const StcTxtProd;
    QLabel* const StcTxtVers;
    QGroupBox* const GrpBxFlashMemory;
    QPushButton* const BtnWrite;
    QPushButton* const BtnRead;
    QCheckBox* const ChckBxSector1;
    QCheckBox* const ChckBxSector2;
    QProgressBar* const PrgrsBrStatus;
    QFileDialog* const SvDlgRead;
    QGroupBox* const GrpBxMessages;
    QLabel* const LblMessage1;
    QLabel* const LblMessage2;
    QFileDialog* const OpnDlgWrite;
    QLabel* const LblFlash;
    QLabel* const StcTxtSize;

  protected:
    void customEvent(QEvent* event) override;

  private:
    // Design coordinates (96 dpi) to this screen's.
    QRect scaled(const QRect& design) const;

    // Names the control and places it as designed.
    template <typename Control>
    Control* placed(Control* control, form::ControlId id) const;
    // The kinds of control, built with their settings and their design's caption, placed and named.
    QGroupBox* makeGroupBox(QWidget* parent, form::ControlId id);
    QListWidget* makeListBox(QWidget* parent, form::ControlId id);
    QLabel* makeLabel(QWidget* parent, form::ControlId id);
    QLabel* makeStaticText(QWidget* parent, form::ControlId id);
    QLabel* makeMessageLine(QWidget* parent, form::ControlId id);
    QPushButton* makeButton(QWidget* parent, form::ControlId id);
    QCheckBox* makeCheckBox(QWidget* parent, form::ControlId id);
    QProgressBar* makeProgressBar(QWidget* parent, form::ControlId id);
    QFileDialog* makeFileDialog(const form::FileDialogDesign& design);

    void connectEvents();
    void orderTabs();

    // platform::MessageSink: queues a posted message for the window's thread; handles a sent one now.
    void post(const platform::WindowMessage& message) override;
    void send(const platform::WindowMessage& message) override { dispatch(message); }
    void dispatch(const platform::WindowMessage& message);

    // Runs a handler of the logic; an exception it lets through is shown, and the window goes on.
    void handleEvent(const std::function<void()>& handler);
    void showModalError(const QString& caption, const QString& text);
    int runModal(QDialog& dialog);
    std::optional<std::string> runFileDialog(QFileDialog& dialog);

    // Shows a text in a label; notes a change only when the text really changed.
    void showText(QLabel& label, const std::string& latin1);
    // Notes a repaint of the progress bar when its filled width differs from filledBefore.
    void noteProgressMoved(int filledBefore);

    ModalRunner modalRunner_;
    // Something the window shows has changed since the last Update.
    bool changed_ = false;
    // Rows were added to or removed from the device list since the last Update.
    bool rowsChanged_ = false;
    // A modal dialog has covered the window since the last Update: repaint all of it.
    bool coveredByDialog_ = false;

    // Last: built when the controls stand (FormCreate fills them), and gone before them.
    platform::WindowRegistration registration_;
    logic::MainLogic logic_;
};

}  // namespace ui
