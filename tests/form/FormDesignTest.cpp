// SPDX-License-Identifier: MIT
// The window's design table against the window's design written out here a second time, by hand, as the
// design states it: a typo in the table (or here) fails.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/FormDesign.h"

namespace {

using form::Kind;

struct StatedControl {
    std::string_view name;
    Kind kind;
    std::string_view parent;  // "FrmMain": the window
    std::string_view caption;
    int left, top, width, height;
    std::optional<int> tabOrder;  // within the parent; nothing for a control that takes no place
};

// In the order in which the design lists them.
constexpr std::array<StatedControl, 18> kStated{{
    {"GrpBxDFUDevices", Kind::GroupBox, "FrmMain", "DFU Devices (PID=DF11h)", 8, 8, 209, 113, 0},
    {"LstBxDFUDevices", Kind::ListBox, "GrpBxDFUDevices", "", 16, 24, 177, 73, 0},
    {"GrpBxDeviceInfos", Kind::GroupBox, "FrmMain", "Device Informations", 224, 8, 257, 113, 1},
    {"LblProduct", Kind::Label, "GrpBxDeviceInfos", "Product :", 16, 32, 43, 13, std::nullopt},
    {"LblVersion", Kind::Label, "GrpBxDeviceInfos", "Version :", 17, 56, 41, 13, std::nullopt},
    {"LblFlash", Kind::Label, "GrpBxDeviceInfos", "Flash :", 25, 80, 31, 13, std::nullopt},
    {"StcTxtProd", Kind::StaticText, "GrpBxDeviceInfos", "", 64, 32, 177, 17, 0},
    {"StcTxtVers", Kind::StaticText, "GrpBxDeviceInfos", "", 64, 56, 105, 17, 1},
    {"StcTxtSize", Kind::StaticText, "GrpBxDeviceInfos", "", 64, 80, 41, 17, 2},
    {"GrpBxFlashMemory", Kind::GroupBox, "FrmMain", "Flash Memory", 8, 128, 209, 97, 2},
    {"BtnRead", Kind::Button, "GrpBxFlashMemory", "Read", 24, 24, 75, 25, 1},
    {"BtnWrite", Kind::Button, "GrpBxFlashMemory", "Write", 24, 56, 75, 25, 0},
    {"ChckBxSector1", Kind::CheckBox, "GrpBxFlashMemory", "Sector 1", 128, 32, 73, 17, 2},
    {"ChckBxSector2", Kind::CheckBox, "GrpBxFlashMemory", "Sector 2", 128, 56, 73, 17, 3},
    {"PrgrsBrStatus", Kind::ProgressBar, "FrmMain", "", 8, 232, 473, 17, 3},
    {"GrpBxMessages", Kind::GroupBox, "FrmMain", "Messages", 224, 128, 257, 97, 4},
    // Labels that are centred on one line of fixed width.
    {"LblMessage1", Kind::MessageLine, "GrpBxMessages", "No device connected.", 10, 37, 239, 13,
     std::nullopt},
    {"LblMessage2", Kind::MessageLine, "GrpBxMessages", "", 10, 53, 239, 13, std::nullopt},
}};

// The window's control members in the order in which it declares them, without its two dialogs.
constexpr std::array<std::string_view, 18> kDeclared{
    "GrpBxDFUDevices", "LstBxDFUDevices", "GrpBxDeviceInfos", "LblProduct",    "LblVersion",
    "StcTxtProd",      "StcTxtVers",      "GrpBxFlashMemory", "BtnWrite",      "BtnRead",
    "ChckBxSector1",   "ChckBxSector2",   "PrgrsBrStatus",    "GrpBxMessages", "LblMessage1",
    "LblMessage2",     "LblFlash",        "StcTxtSize"};

const form::ControlDesign* designNamed(std::string_view name) {
    for (const form::ControlDesign& design : form::kControls) {
        if (design.name == name) {
            return &design;
        }
    }
    return nullptr;
}

std::string_view parentName(const form::ControlDesign& design) {
    return design.parent ? form::control(*design.parent).name : form::kWindow.name;
}

bool takesTabPlace(Kind kind) {
    return kind != Kind::Label && kind != Kind::MessageLine;
}

// The control's place among its parent's controls that take a place in the tab order, counted in the
// order of the table.
std::optional<int> tabPlaceInTable(const form::ControlDesign& design) {
    if (!takesTabPlace(design.kind)) {
        return std::nullopt;
    }
    int place = 0;
    for (const form::ControlDesign& other : form::kControls) {
        if (other.id == design.id) {
            return place;
        }
        if (other.parent == design.parent && takesTabPlace(other.kind)) {
            ++place;
        }
    }
    return std::nullopt;
}

std::size_t rowOf(form::ControlId id) {
    for (std::size_t row = 0; row < form::kControls.size(); ++row) {
        if (form::kControls[row].id == id) {
            return row;
        }
    }
    return form::kControls.size();
}

TEST(FormDesign, EveryControlAsDesigned) {
    ASSERT_EQ(form::kControls.size(), kStated.size());
    for (const StatedControl& stated : kStated) {
        SCOPED_TRACE(std::string(stated.name));
        const form::ControlDesign* design = designNamed(stated.name);
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(&form::control(design->id), design);
        EXPECT_EQ(design->kind, stated.kind);
        EXPECT_EQ(parentName(*design), stated.parent);
        EXPECT_EQ(design->caption, stated.caption);
        EXPECT_EQ(design->rect.left, stated.left);
        EXPECT_EQ(design->rect.top, stated.top);
        EXPECT_EQ(design->rect.width, stated.width);
        EXPECT_EQ(design->rect.height, stated.height);
        EXPECT_EQ(tabPlaceInTable(*design), stated.tabOrder);
    }
}

TEST(FormDesign, IdentifiersFollowTheDeclarationOrder) {
    for (std::size_t index = 0; index < kDeclared.size(); ++index) {
        EXPECT_EQ(form::control(static_cast<form::ControlId>(index)).name, kDeclared[index]) << index;
    }
}

TEST(FormDesign, EachLabelJustBeforeTheFieldItNames) {
    using form::ControlId;
    const std::vector<std::pair<ControlId, ControlId>> labelled{
        {ControlId::LblProduct, ControlId::StcTxtProd},
        {ControlId::LblVersion, ControlId::StcTxtVers},
        {ControlId::LblFlash, ControlId::StcTxtSize}};
    for (const auto& [label, field] : labelled) {
        EXPECT_EQ(rowOf(label) + 1, rowOf(field)) << form::control(label).name;
    }
}

TEST(FormDesign, Window) {
    EXPECT_EQ(form::kDesignDotsPerInch, 96);
    EXPECT_EQ(form::kWindow.name, "FrmMain");
    EXPECT_EQ(form::kWindow.caption, "Vondrel V0.0");
    EXPECT_EQ(form::kWindow.rect.left, 358);
    EXPECT_EQ(form::kWindow.rect.top, 32);
    EXPECT_EQ(form::kWindow.rect.width, 489);
    EXPECT_EQ(form::kWindow.rect.height, 252);
    EXPECT_EQ(form::kFont.family, "MS Sans Serif");
    EXPECT_EQ(form::kFont.points, 8);
    EXPECT_EQ(form::kFont.pixelHeight, 11);
    EXPECT_EQ(form::kListItemHeight, 13);
}

TEST(FormDesign, FileDialogs) {
    using Purpose = form::FileDialogDesign::Purpose;
    EXPECT_EQ(form::kSvDlgRead.name, "SvDlgRead");
    EXPECT_EQ(form::kSvDlgRead.purpose, Purpose::Save);
    EXPECT_EQ(form::kSvDlgRead.title, "Save Flash Memory Content");
    EXPECT_EQ(form::kSvDlgRead.fileName, "Read.s19");
    EXPECT_EQ(form::kOpnDlgWrite.name, "OpnDlgWrite");
    EXPECT_EQ(form::kOpnDlgWrite.purpose, Purpose::Open);
    EXPECT_EQ(form::kOpnDlgWrite.title, "Write Flash Memory");
    EXPECT_EQ(form::kOpnDlgWrite.fileName, "Write.s19");
    EXPECT_EQ(form::kFileFilterDescription, "Motorola Files (*.s19)");
    EXPECT_EQ(form::kFileFilterPattern, "*.s19");
    EXPECT_EQ(form::kDefaultExtension, "s19");
}

TEST(FormDesign, MessageBoxCaptions) {
    EXPECT_EQ(form::kErrorBoxCaption, "Error");
    EXPECT_EQ(form::kProgramName, "Vondrel");
}

}  // namespace
