// SPDX-License-Identifier: MIT
#pragma once

namespace win32 {

// The window class of the main window, by which other programs (tests, automation) find it.
inline constexpr wchar_t kFormClassName[] = L"TFrmMain";

// The control identifier of each control of the main window (GetDlgCtrlID), in the order in which the
// window declares its controls. Identifiers start above the dialog manager's own (IDOK, IDCANCEL).
enum class ControlId : int {
    GrpBxDFUDevices = 101,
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

}  // namespace win32
