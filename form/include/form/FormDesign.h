// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The main window as designed: the window, every control in it as it stands before any handler has run,
// its font, its two file dialogs and the captions of its message boxes. Plain data that each window (the
// Qt one, the Windows one, a web page's) builds itself from, so that all of them show the same texts at
// the same places. Positions and sizes are pixels at kDesignDotsPerInch; a window on a screen of another
// density scales them by the ratio of the densities. Texts are ASCII.
namespace form {

inline constexpr int kDesignDotsPerInch = 96;

// Left and top within the parent's client area (or on the screen, for the window), width and height.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The window: its name, its caption (never changed), and where it opens on the screen (it is not
// centred) with the size of its client area. It has a single border, with the system menu and the
// minimise button only.
struct WindowDesign {
    std::string_view name;
    std::string_view caption;
    Rect rect;
};

inline constexpr WindowDesign kWindow{"FrmMain", "Vondrel V0.0", {358, 32, 489, 252}};

// The font of the window and every control: its family, its size in points, and that size in pixels at
// the design density.
struct FontDesign {
    std::string_view family;
    int points = 0;
    int pixelHeight = 0;
};

inline constexpr FontDesign kFont{"MS Sans Serif", 8, 11};

// Every control, in the order in which the window declares them.
enum class ControlId {
    GrpBxDFUDevices,
    LstBxDFUDevices,
    GrpBxDeviceInfos,
    LblProduct,
    LblVersion,
    StcTxtProd,
    StcTxtVers,
    GrpBxFlashMemory,
    BtnWrite,
    BtnRead,
    ChckBxSector1,
    ChckBxSector2,
    PrgrsBrStatus,
    GrpBxMessages,
    LblMessage1,
    LblMessage2,
    LblFlash,
    StcTxtSize,
};

inline constexpr std::size_t kControlCount = 18;

// The kinds of control, each with its settings:
// - GroupBox: a frame with a caption around its controls.
// - ListBox: one row selected at a time, rows in the order they were added, each kListItemHeight high.
// - Label: a caption, left-aligned; it takes no focus.
// - StaticText: a field that shows a text in a sunken frame of fixed size; it takes no focus.
// - Button: a push button, never disabled.
// - CheckBox: disabled and not ticked at start.
// - ProgressBar: horizontal and smooth, empty at start (minimum, maximum and position 0), step 1.
// - MessageLine: a label centred on one line of fixed width; a longer text is cut at both edges.
enum class Kind { GroupBox, ListBox, Label, StaticText, Button, CheckBox, ProgressBar, MessageLine };

struct ControlDesign {
    ControlId id{};
    std::string_view name;  // the window's member that holds it
    Kind kind{};
    std::optional<ControlId> parent;  // nothing: the window itself
    std::string_view caption;         // at start; empty for none
    Rect rect;
};

// The controls in the order in which a reader meets them and in which a window whose Tab key follows the
// order of creation (the system's dialog manager, a web page) creates them: each parent before its
// children; among one parent's children the tab order, each label just before the field it names (so
// that screen readers take it as the field's name), the message lines last.
inline constexpr std::array<ControlDesign, kControlCount> kControls{{
    {ControlId::GrpBxDFUDevices,
     "GrpBxDFUDevices",
     Kind::GroupBox,
     std::nullopt,
     "DFU Devices (PID=DF11h)",
     {8, 8, 209, 113}},
    {ControlId::LstBxDFUDevices,
     "LstBxDFUDevices",
     Kind::ListBox,
     ControlId::GrpBxDFUDevices,
     "",
     {16, 24, 177, 73}},
    {ControlId::GrpBxDeviceInfos,
     "GrpBxDeviceInfos",
     Kind::GroupBox,
     std::nullopt,
     "Device Informations",
     {224, 8, 257, 113}},
    {ControlId::LblProduct,
     "LblProduct",
     Kind::Label,
     ControlId::GrpBxDeviceInfos,
     "Product :",
     {16, 32, 43, 13}},
    {ControlId::StcTxtProd,
     "StcTxtProd",
     Kind::StaticText,
     ControlId::GrpBxDeviceInfos,
     "",
     {64, 32, 177, 17}},
    {ControlId::LblVersion,
     "LblVersion",
     Kind::Label,
     ControlId::GrpBxDeviceInfos,
     "Version :",
     {17, 56, 41, 13}},
    {ControlId::StcTxtVers,
     "StcTxtVers",
     Kind::StaticText,
     ControlId::GrpBxDeviceInfos,
     "",
     {64, 56, 105, 17}},
    {ControlId::LblFlash, "LblFlash", Kind::Label, ControlId::GrpBxDeviceInfos, "Flash :", {25, 80, 31, 13}},
    {ControlId::StcTxtSize,
     "StcTxtSize",
     Kind::StaticText,
     ControlId::GrpBxDeviceInfos,
     "",
     {64, 80, 41, 17}},
    {ControlId::GrpBxFlashMemory,
     "GrpBxFlashMemory",
     Kind::GroupBox,
     std::nullopt,
     "Flash Memory",
     {8, 128, 209, 97}},
    // Write comes before Read in the tab order although it stands below it.
    {ControlId::BtnWrite, "BtnWrite", Kind::Button, ControlId::GrpBxFlashMemory, "Write", {24, 56, 75, 25}},
    {ControlId::BtnRead, "BtnRead", Kind::Button, ControlId::GrpBxFlashMemory, "Read", {24, 24, 75, 25}},
    {ControlId::ChckBxSector1,
     "ChckBxSector1",
     Kind::CheckBox,
     ControlId::GrpBxFlashMemory,
     "Sector 1",
     {128, 32, 73, 17}},
    {ControlId::ChckBxSector2,
     "ChckBxSector2",
     Kind::CheckBox,
     ControlId::GrpBxFlashMemory,
     "Sector 2",
     {128, 56, 73, 17}},
    {ControlId::PrgrsBrStatus, "PrgrsBrStatus", Kind::ProgressBar, std::nullopt, "", {8, 232, 473, 17}},
    {ControlId::GrpBxMessages,
     "GrpBxMessages",
     Kind::GroupBox,
     std::nullopt,
     "Messages",
     {224, 128, 257, 97}},
    {ControlId::LblMessage1,
     "LblMessage1",
     Kind::MessageLine,
     ControlId::GrpBxMessages,
     "No device connected.",
     {10, 37, 239, 13}},
    {ControlId::LblMessage2,
     "LblMessage2",
     Kind::MessageLine,
     ControlId::GrpBxMessages,
     "",
     {10, 53, 239, 13}},
}};

// The height of a row of LstBxDFUDevices.
inline constexpr int kListItemHeight = 13;

// True for the kinds of control that take the keyboard focus.
constexpr bool takesFocus(Kind kind) {
    return kind == Kind::ListBox || kind == Kind::Button || kind == Kind::CheckBox;
}

namespace detail {

constexpr bool eachControlOnce() {
    std::array<int, kControlCount> rows{};
    for (const ControlDesign& design : kControls) {
        const auto index = static_cast<std::size_t>(design.id);
        if (index >= kControlCount || ++rows[index] != 1) {
            return false;
        }
    }
    return true;
}

constexpr bool parentsBeforeChildren() {
    for (std::size_t row = 0; row < kControls.size(); ++row) {
        if (!kControls[row].parent) {
            continue;
        }
        bool parentSeen = false;
        for (std::size_t before = 0; before < row; ++before) {
            parentSeen = parentSeen || kControls[before].id == *kControls[row].parent;
        }
        if (!parentSeen) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::eachControlOnce(), "kControls designs every control exactly once");
static_assert(detail::parentsBeforeChildren(), "kControls lists each parent before its children");

// The design of this control.
constexpr const ControlDesign& control(ControlId id) {
    for (const ControlDesign& design : kControls) {
        if (design.id == id) {
            return design;
        }
    }
    // Unreachable: every control has a row (see the assertion above).
    return kControls.front();
}

// The window's two file dialogs, which live as long as the window, so that each proposes the last file
// chosen in it the next time it runs. Both open in the current folder and show S-record files; they ask
// nothing more (no prompt before a file is replaced, no test that the file or its folder exists, no
// read-only box) and the user may resize them.
struct FileDialogDesign {
    enum class Purpose { Save, Open };

    std::string_view name;  // the window's member that holds it
    Purpose purpose{};
    std::string_view title;
    std::string_view fileName;  // proposed the first time
};

inline constexpr FileDialogDesign kSvDlgRead{"SvDlgRead", FileDialogDesign::Purpose::Save,
                                             "Save Flash Memory Content", "Read.s19"};
inline constexpr FileDialogDesign kOpnDlgWrite{"OpnDlgWrite", FileDialogDesign::Purpose::Open,
                                               "Write Flash Memory", "Write.s19"};

// The dialogs' one filter, its description and its pattern, and the extension added to a name without
// one.
inline constexpr std::string_view kFileFilterDescription = "Motorola Files (*.s19)";
inline constexpr std::string_view kFileFilterPattern = "*.s19";
inline constexpr std::string_view kDefaultExtension = "s19";

// The caption of the error box that the window's operations show.
inline constexpr std::string_view kErrorBoxCaption = "Error";
// The program's name: the caption of the box that shows an error no handler caught.
inline constexpr std::string_view kProgramName = "Vondrel";

}  // namespace form
