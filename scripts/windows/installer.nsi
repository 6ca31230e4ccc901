; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: the programs with their DLLs and Qt plugins in Program Files, a Start
; menu entry, .TLG files opening in the program, and an uninstaller. package.sh passes
; VERSION, STAGE (the folder to install) and OUTFILE.
Unicode true
!include "MUI2.nsh"

!define APP "Tarn Quillo"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnQuillo"
!define PROGID "TarnQuillo.Log"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\TarnQuillo" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ICON "${STAGE}\tarnquillo.ico"
!define MUI_UNICON "${STAGE}\tarnquillo.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tarn Quillo"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\TarnQuillo" "InstallDir" "$INSTDIR"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\tarnquillo.exe" "" "$INSTDIR\tarnquillo.ico"
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

  ; .TLG logs open in the program.
  WriteRegStr HKCR ".TLG" "" "${PROGID}"
  WriteRegStr HKCR "${PROGID}" "" "Tarn Quillo data log"
  WriteRegStr HKCR "${PROGID}\DefaultIcon" "" "$INSTDIR\tarnquillo.ico"
  WriteRegStr HKCR "${PROGID}\shell\open\command" "" '"$INSTDIR\tarnquillo.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr HKLM "${KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "Tarn Quillo developers"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\tarnquillo.ico"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ; The file type only while it is still ours.
  ReadRegStr $0 HKCR ".TLG" ""
  StrCmp $0 "${PROGID}" 0 +2
    DeleteRegKey HKCR ".TLG"
  DeleteRegKey HKCR "${PROGID}"
  DeleteRegKey HKLM "${KEY}"
  DeleteRegKey HKLM "Software\TarnQuillo"
  ; Only what the installer put there: the user's logs and settings elsewhere stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\tarnquillo.exe"
  Delete "$INSTDIR\tarnquillo-cli.exe"
  Delete "$INSTDIR\tarnquillo.ico"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
