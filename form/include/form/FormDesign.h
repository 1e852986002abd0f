// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The main window as designed: the window, every control in it as it stands before any handler has run,
// and its font. Plain data that each window (the Qt one, the Windows one, a web page's) builds itself
// from, so that all of them show the same texts at the same places. Positions and sizes are pixels at
// kDesignDotsPerInch; a window on a screen of another density scales them by the ratio of the densities.
// Texts are Latin-1.
namespace form {

inline constexpr int kDesignDotsPerInch = 96;

struct Point {
    int left = 0;
    int top = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// Left and top within the parent's client area, width and height.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The window: its name, caption, where it opens on the screen (it is not centred) and the size of its
// client area. It has a single border, with the system menu and the minimise button only.
struct WindowDesign {
    std::string_view name;
    std::string_view caption;
    Point position;
    Size clientSize;
};

inline constexpr WindowDesign kFrmMain{"FrmMain", "Vondrel V0.0", {358, 32}, {489, 252}};

// The font of the window and every control: its family, its size in points, and that size in pixels at
// the design density.
struct FontDesign {
    std::string_view family;
    int points = 0;
    int pixelHeight = 0;
};

inline constexpr FontDesign kFont{"MS Sans Serif", 8, 11};

// Every control, in the order in which the window declares them: a parent before its children.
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

// The kinds of control. A static text shows its text in a sunken frame of fixed size.
enum class Kind { GroupBox, ListBox, Label, StaticText, Button, CheckBox, ProgressBar };

// How a label sets its caption: left-aligned, or centred on one line of fixed width that cuts a longer
// text at both edges.
enum class Alignment { Left, Centre };

struct ControlDesign {
    ControlId id{};
    std::string_view name;  // the window's member that holds it
    Kind kind{};
    std::optional<ControlId> parent;  // nothing: the window itself
    std::string_view caption;         // at start; empty for none
    Rect rect;
    // The place in its parent's tab order (which counts within the parent); nothing for a label, which
    // takes no focus. Of the controls with a place, only list boxes, buttons and check boxes take the
    // focus themselves; a group box's place orders the controls inside it.
    std::optional<int> tabOrder;
    bool enabled = true;
    bool ticked = false;                 // a check box's
    Alignment alignment = Alignment::Left;  // a label's
    // The control whose content a label names (for screen readers, which take the label as its name).
    std::optional<ControlId> labelFor;
};

inline constexpr std::array<ControlDesign, 18> kControls{{
    {.id = ControlId::GrpBxDFUDevices,
     .name = "GrpBxDFUDevices",
     .kind = Kind::GroupBox,
     .caption = "DFU Devices (PID=DF11h)",
     .rect = {8, 8, 209, 113},
     .tabOrder = 0},
    {.id = ControlId::LstBxDFUDevices,
     .name = "LstBxDFUDevices",
     .kind = Kind::ListBox,
     .parent = ControlId::GrpBxDFUDevices,
     .rect = {16, 24, 177, 73},
     .tabOrder = 0},
    {.id = ControlId::GrpBxDeviceInfos,
     .name = "GrpBxDeviceInfos",
     .kind = Kind::GroupBox,
     .caption = "Device Informations",
     .rect = {224, 8, 257, 113},
     .tabOrder = 1},
    {.id = ControlId::LblProduct,
     .name = "LblProduct",
     .kind = Kind::Label,
     .parent = ControlId::GrpBxDeviceInfos,
     .caption = "Product :",
     .rect = {16, 32, 43, 13},
     .labelFor = ControlId::StcTxtProd},
    {.id = ControlId::LblVersion,
     .name = "LblVersion",
     .kind = Kind::Label,
     .parent = ControlId::GrpBxDeviceInfos,
     .caption = "Version :",
     .rect = {17, 56, 41, 13},
     .labelFor = ControlId::StcTxtVers},
    {.id = ControlId::StcTxtProd,
     .name = "StcTxtProd",
     .kind = Kind::StaticText,
     .parent = ControlId::GrpBxDeviceInfos,
     .rect = {64, 32, 177, 17},
     .tabOrder = 0},
    {.id = ControlId::StcTxtVers,
     .name = "StcTxtVers",
     .kind = Kind::StaticText,
     .parent = ControlId::GrpBxDeviceInfos,
     .rect = {64, 56, 105, 17},
     .tabOrder = 1},
    {.id = ControlId::GrpBxFlashMemory,
     .name = "GrpBxFlashMemory",
     .kind = Kind::GroupBox,
     .caption = "Flash Memory",
     .rect = {8, 128, 209, 97},
     .tabOrder = 2},
    // Write comes before Read in the tab order although it stands below it.
    {.id = ControlId::BtnWrite,
     .name = "BtnWrite",
     .kind = Kind::Button,
     .parent = ControlId::GrpBxFlashMemory,
     .caption = "Write",
     .rect = {24, 56, 75, 25},
     .tabOrder = 0},
    {.id = ControlId::BtnRead,
     .name = "BtnRead",
     .kind = Kind::Button,
     .parent = ControlId::GrpBxFlashMemory,
     .caption = "Read",
     .rect = {24, 24, 75, 25},
     .tabOrder = 1},
    {.id = ControlId::ChckBxSector1,
     .name = "ChckBxSector1",
     .kind = Kind::CheckBox,
     .parent = ControlId::GrpBxFlashMemory,
     .caption = "Sector 1",
     .rect = {128, 32, 73, 17},
     .tabOrder = 2,
     .enabled = false},
    {.id = ControlId::ChckBxSector2,
     .name = "ChckBxSector2",
     .kind = Kind::CheckBox,
     .parent = ControlId::GrpBxFlashMemory,
     .caption = "Sector 2",
     .rect = {128, 56, 73, 17},
     .tabOrder = 3,
     .enabled = false},
    {.id = ControlId::PrgrsBrStatus,
     .name = "PrgrsBrStatus",
     .kind = Kind::ProgressBar,
     .rect = {8, 232, 473, 17},
     .tabOrder = 3},
    {.id = ControlId::GrpBxMessages,
     .name = "GrpBxMessages",
     .kind = Kind::GroupBox,
     .caption = "Messages",
     .rect = {224, 128, 257, 97},
     .tabOrder = 4},
    {.id = ControlId::LblMessage1,
     .name = "LblMessage1",
     .kind = Kind::Label,
     .parent = ControlId::GrpBxMessages,
     .caption = "No device connected.",
     .rect = {10, 37, 239, 13},
     .alignment = Alignment::Centre},
    {.id = ControlId::LblMessage2,
     .name = "LblMessage2",
     .kind = Kind::Label,
     .parent = ControlId::GrpBxMessages,
     .rect = {10, 53, 239, 13},
     .alignment = Alignment::Centre},
    {.id = ControlId::LblFlash,
     .name = "LblFlash",
     .kind = Kind::Label,
     .parent = ControlId::GrpBxDeviceInfos,
     .caption = "Flash :",
     .rect = {25, 80, 31, 13},
     .labelFor = ControlId::StcTxtSize},
    {.id = ControlId::StcTxtSize,
     .name = "StcTxtSize",
     .kind = Kind::StaticText,
     .parent = ControlId::GrpBxDeviceInfos,
     .rect = {64, 80, 41, 17},
     .tabOrder = 2},
}};

// The height of a row of LstBxDFUDevices; it allows one row to be selected at a time and keeps its rows
// in the order they were added.
inline constexpr int kListItemHeight = 13;

// PrgrsBrStatus as it starts, a horizontal bar that fills smoothly: an empty bar of no steps, moved one
// step at a time.
struct ProgressBarDesign {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int step = 0;
};

inline constexpr ProgressBarDesign kProgressBar{0, 0, 0, 1};

constexpr std::size_t indexOf(ControlId id) {
    return static_cast<std::size_t>(id);
}

constexpr bool eachRowAtItsControlsIndex() {
    for (std::size_t row = 0; row < kControls.size(); ++row) {
        if (indexOf(kControls[row].id) != row) {
            return false;
        }
    }
    return true;
}
static_assert(eachRowAtItsControlsIndex(), "kControls lists the controls in the order of ControlId");

// The row of kControls that designs this control.
constexpr const ControlDesign& control(ControlId id) {
    return kControls[indexOf(id)];
}

// True for the kinds of control that take the keyboard focus.
constexpr bool takesFocus(Kind kind) {
    return kind == Kind::ListBox || kind == Kind::Button || kind == Kind::CheckBox;
}

// The order in which a reader meets the controls, and in which a window that follows its children's
// order for the Tab key (as the system's dialog manager and a web page do) must create them: depth first,
// the children of each parent in their tab order, each label just before the control it names, other
// labels after their parent's ordered children.
std::vector<ControlId> readingOrder();

// The controls that the Tab key moves the focus through, in order.
std::vector<ControlId> tabSequence();

}  // namespace form
