// SPDX-License-Identifier: MIT
#include "FormDesign.h"

#include <array>

namespace win32 {
namespace {

using enum ControlId;
using Kind = ControlKind;

// The table that formControls hands out, in creation order: every parent precedes its children so
// its window exists when they are created, and among siblings this order is the Tab order. Rects
// are relative to the parent's client area at 96 dpi, so the list box's left of 16 inside its
// group box becomes 24 on a 144 dpi screen.
constexpr std::array kControls{
    ControlDesign{
        GrpBxDFUDevices, std::nullopt, Kind::GroupBox, L"DFU Devices (PID=DF11h)", {8, 8, 209, 113}},
    ControlDesign{LstBxDFUDevices, GrpBxDFUDevices, Kind::ListBox, L"", {16, 24, 177, 73}},
    ControlDesign{GrpBxDeviceInfos, std::nullopt, Kind::GroupBox, L"Device Informations", {224, 8, 257, 113}},
    // Each label just before the field it names, so that screen readers take it as the field's name.
    ControlDesign{LblProduct, GrpBxDeviceInfos, Kind::Label, L"Product :", {16, 32, 43, 13}},
    ControlDesign{StcTxtProd, GrpBxDeviceInfos, Kind::StaticText, L"", {64, 32, 177, 17}},
    ControlDesign{LblVersion, GrpBxDeviceInfos, Kind::Label, L"Version :", {17, 56, 41, 13}},
    ControlDesign{StcTxtVers, GrpBxDeviceInfos, Kind::StaticText, L"", {64, 56, 105, 17}},
    ControlDesign{LblFlash, GrpBxDeviceInfos, Kind::Label, L"Flash :", {25, 80, 31, 13}},
    ControlDesign{StcTxtSize, GrpBxDeviceInfos, Kind::StaticText, L"", {64, 80, 41, 17}},
    ControlDesign{GrpBxFlashMemory, std::nullopt, Kind::GroupBox, L"Flash Memory", {8, 128, 209, 97}},
    // Write comes before Read in the tab order although it stands below it.
    ControlDesign{BtnWrite, GrpBxFlashMemory, Kind::Button, L"Write", {24, 56, 75, 25}},
    ControlDesign{BtnRead, GrpBxFlashMemory, Kind::Button, L"Read", {24, 24, 75, 25}},
    ControlDesign{ChckBxSector1, GrpBxFlashMemory, Kind::CheckBox, L"Sector 1", {128, 32, 73, 17}},
    ControlDesign{ChckBxSector2, GrpBxFlashMemory, Kind::CheckBox, L"Sector 2", {128, 56, 73, 17}},
    ControlDesign{PrgrsBrStatus, std::nullopt, Kind::ProgressBar, L"", {8, 232, 473, 17}},
    ControlDesign{GrpBxMessages, std::nullopt, Kind::GroupBox, L"Messages", {224, 128, 257, 97}},
    ControlDesign{LblMessage1, GrpBxMessages, Kind::MessageLine, L"No device connected.", {10, 37, 239, 13}},
    ControlDesign{LblMessage2, GrpBxMessages, Kind::MessageLine, L"", {10, 53, 239, 13}},
};

}  // namespace

// Returns a read-only view of the whole table. The view stays valid for the program's lifetime
// because the array has static storage.
std::span<const ControlDesign> formControls() {
    // The std::array converts to the span implicitly, so the span's size is the array's element
    // count.
    return kControls;
}

}  // namespace win32
