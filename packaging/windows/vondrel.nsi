; SPDX-License-Identifier: MIT
; The setup program for Windows: installs the window (vondrel.exe), vondrel-cli.exe and their DLLs under
; Program Files, a Start menu entry and an uninstaller that Windows lists, and binds the loaders to WinUSB
; with the driver package vondrel-dfu-winusb.inf (pnputil, as administrator). When the driver step fails,
; the setup says so and what to do, and installs the rest all the same. The uninstaller removes what the
; setup installed, the driver package included.
;
; Built by MakeSetup.cmake, which defines VERSION, OUTPUT (the setup program to write), ICON, FILES (the
; File lines of the installed folder) and REMOVALS (the matching Delete lines).
;
; Silent use: vondrel-setup-VERSION.exe /S [/D=C:\folder], and "uninstall.exe" /S. The setup's exit code
; is 0 when everything was installed, and 3 when everything but the driver binding was.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "LogicLib.nsh"
!include "MUI2.nsh"

!define PRODUCT "Vondrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vondrel"
!define DRIVER_FILE "vondrel-dfu-winusb.inf"
!define DRIVER_NOT_BOUND 3

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Vondrel developers, MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The published name of the driver package (oemNN.inf) in pnputil's output $R0, in $R1; empty when the
; output names none.
Function PublishedName
    StrCpy $R1 ""
    StrLen $R3 $R0
    StrCpy $R2 0
    ${Do}
        ${IfThen} $R2 >= $R3 ${|} ${ExitDo} ${|}
        StrCpy $R4 $R0 3 $R2
        ${If} $R4 == "oem"
            IntOp $R5 $R2 + 3
            StrCpy $R6 ""
            ${Do}
                StrCpy $R7 $R0 1 $R5
                IntOp $R8 $R7 + 0
                ${If} $R7 == "0"
                ${OrIf} $R8 > 0
                    StrCpy $R6 "$R6$R7"
                    IntOp $R5 $R5 + 1
                ${Else}
                    ${ExitDo}
                ${EndIf}
            ${Loop}
            StrCpy $R7 $R0 4 $R5
            ${If} $R6 != ""
            ${AndIf} $R7 == ".inf"
                StrCpy $R1 "oem$R6.inf"
                ${ExitDo}
            ${EndIf}
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
FunctionEnd

; Adds the driver package to the driver store and installs it on the loaders that are plugged in.
Function BindDriver
    DetailPrint "Binding the loaders to WinUSB: pnputil /add-driver ${DRIVER_FILE} /install"
    nsExec::ExecToStack '"$SYSDIR\pnputil.exe" /add-driver "$INSTDIR\${DRIVER_FILE}" /install'
    Pop $0
    Pop $R0
    DetailPrint "$R0"
    ; 259: added to the driver store, but no loader is plugged in now; 3010: Windows must restart first.
    ${If} $0 == 0
    ${OrIf} $0 == 259
    ${OrIf} $0 == 3010
        Call PublishedName
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DriverPackage" "$R1"
        DetailPrint "The loaders are bound to WinUSB (driver package $R1)."
        ${If} $0 == 3010
            SetRebootFlag true
        ${EndIf}
    ${Else}
        DetailPrint "The driver step failed (pnputil: $0); the rest is installed."
        SetErrorLevel ${DRIVER_NOT_BOUND}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Vondrel is installed, but the WinUSB driver for the loaders was not (pnputil: $0).$\r$\n$\r$\n$R0$\r$\nBoards are not listed until it is. To install it, right-click $INSTDIR\${DRIVER_FILE} and choose Install, or run as administrator:$\r$\n$\r$\npnputil /add-driver $\"$INSTDIR\${DRIVER_FILE}$\" /install$\r$\n$\r$\nA computer that accepts only signed drivers needs the driver package signed first (see the README, USB on Windows)." /SD IDOK
    ${EndIf}
FunctionEnd

Section "Vondrel"
    SetRegView 64
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vondrel.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vondrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    Call BindDriver
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DriverPackage"
    ${If} $0 != ""
        DetailPrint "Removing the driver package $0: pnputil /delete-driver $0 /uninstall /force"
        nsExec::ExecToStack '"$SYSDIR\pnputil.exe" /delete-driver $0 /uninstall /force'
        Pop $1
        Pop $2
        DetailPrint "$2"
        ${If} $1 != 0
            MessageBox MB_OK|MB_ICONEXCLAMATION "The driver package $0 was not removed (pnputil: $1).$\r$\n$\r$\n$2$\r$\nTo remove it, run as administrator:$\r$\n$\r$\npnputil /delete-driver $0 /uninstall /force" /SD IDOK
        ${EndIf}
    ${EndIf}
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !include "${REMOVALS}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
