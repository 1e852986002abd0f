; SPDX-License-Identifier: MIT
; The setup program for Windows: installs the window (vondrel.exe), vondrel-cli.exe and their DLLs under
; Program Files, a Start menu entry and an uninstaller that Windows lists, and binds the loaders plugged in
; to WinUSB (vondrel-cli driver install, as administrator). When the driver step fails, the setup says so
; and what to do, and installs the rest all the same. The uninstaller removes what the setup installed, the
; driver package and its certificate included (vondrel-cli driver uninstall).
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
!define DRIVER_NOT_BOUND 3
; vondrel-cli's exit code when no loader is plugged in without WinUSB.
!define NO_LOADER 4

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

; The driver step: binds the loaders plugged in now to WinUSB with a driver package that vondrel-cli writes,
; signs with a certificate made on this computer and installs (see the README, USB on Windows). With no loader
; plugged in there is nothing to bind: the setup says how to bind one later.
Function BindDriver
    DetailPrint "Binding the loaders plugged in to WinUSB: vondrel-cli driver install"
    nsExec::ExecToStack '"$INSTDIR\vondrel-cli.exe" driver install'
    Pop $0
    Pop $R0
    DetailPrint "$R0"
    ${If} $0 == 0
        DetailPrint "The loaders plugged in are bound to WinUSB."
    ${ElseIf} $0 == ${NO_LOADER}
        DetailPrint "No loader is plugged in now. To bind one later, plug it in and run as administrator: vondrel-cli driver install"
    ${Else}
        DetailPrint "The driver step failed ($0); the rest is installed."
        SetErrorLevel ${DRIVER_NOT_BOUND}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Vondrel is installed, but the loaders were not bound to WinUSB (vondrel-cli: $0).$\r$\n$\r$\n$R0$\r$\nBoards are not listed until they are. To bind them, open a Command Prompt as administrator and run:$\r$\n$\r$\n$\"$INSTDIR\vondrel-cli.exe$\" driver install" /SD IDOK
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
    ; The driver package and its certificate, while vondrel-cli is still there to remove them.
    DetailPrint "Removing the driver package: vondrel-cli driver uninstall"
    nsExec::ExecToStack '"$INSTDIR\vondrel-cli.exe" driver uninstall'
    Pop $0
    Pop $1
    DetailPrint "$1"
    ${If} $0 != 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "The driver package of the loaders was not removed (vondrel-cli: $0).$\r$\n$\r$\n$1" /SD IDOK
    ${EndIf}
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !include "${REMOVALS}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
