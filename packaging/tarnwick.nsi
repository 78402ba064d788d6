; The Windows setup program: tandrel.exe and its encoder under Program Files,
; a Start-menu shortcut, an uninstaller registered in Apps & features, and
; "Open with" offered for the four video kinds. Built by
; scripts/build-windows.sh with Debian's makensis:
;   makensis -DBINDIR=<folder of tandrel.exe> -DLICENSEFILES=<a list of File
;            lines: the license texts and notices> -DOUTFILE=<setup.exe> tarnwick.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The files' own times are not stored: one input gives one setup program.
SetDateSave off

!define PRODUCT "Tarnwick"
!define VERSION "1.5.0.1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick"
!define PROGID "Quillet.Tarnwick.Video"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Quillet"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Quillet"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro OpenWith EXT
  WriteRegStr HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "Software\Classes\Applications\tandrel.exe\SupportedTypes" "${EXT}" ""
!macroend

; Tells the shell that file associations changed, so that "Open with" and
; the icons show the new state at once.
!macro AssociationsChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; The program must not run while its files are replaced or removed: a
; running program's file cannot be, and its window would be left without
; them. Every running Tarnwick, of any user in any session, holds the name
; Global\example.quillet.Tarnwick.Running, which every interactive user may
; open to wait on (one made by an older version answers another user
; "access denied", which counts as running too); older versions are also
; found by their window. Asks to close it (in silent mode: gives up).
!macro CloseTheProgramFirst UN
Function ${UN}CloseTheProgramFirst
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\example.quillet.Tarnwick.Running") p .r1 ?e'
    Pop $2
    StrCmp $1 0 +3
      System::Call 'kernel32::CloseHandle(p r1)'
      Goto running
    StrCmp $2 5 running
    FindWindow $0 "#32770" "Quillet Tarnwick v1.5"
    StrCmp $0 0 done
  running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Tarnwick is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
  done:
FunctionEnd
!macroend
!insertmacro CloseTheProgramFirst ""
!insertmacro CloseTheProgramFirst "un."

!macro NoOpenWith EXT
  DeleteRegValue HKLM "Software\Classes\${EXT}\OpenWithProgids" "${PROGID}"
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
  Call CloseTheProgramFirst
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.CloseTheProgramFirst
FunctionEnd

Section "Tarnwick"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\tandrel.exe"
  File "${BINDIR}\ra3Zidoz2.dll"
  ; The license texts and notices: the encoder's, with the notice of what it
  ; is and where its source is, and those of the runtime in both programs.
  SetOutPath "$INSTDIR\licenses"
  !include "${LICENSEFILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tandrel.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quillet"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tandrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; "Open with": the program's own registration and a kind of document it opens.
  ; The shell starts a command-line verb once per selected file, whatever the
  ; model; "Player" only makes it offer the verb for up to 100 selected files
  ; (the default, "Document", offers none for 16 and more). The starts find
  ; one another and end in one window: that is the program's own work.
  WriteRegStr HKLM "Software\Classes\Applications\tandrel.exe" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKLM "Software\Classes\Applications\tandrel.exe\shell\open" "MultiSelectModel" "Player"
  WriteRegStr HKLM "Software\Classes\Applications\tandrel.exe\shell\open\command" "" '"$INSTDIR\tandrel.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Video for ${PRODUCT}"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tandrel.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open" "MultiSelectModel" "Player"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tandrel.exe" "%1"'
  !insertmacro OpenWith ".flv"
  !insertmacro OpenWith ".f4v"
  !insertmacro OpenWith ".mp4"
  !insertmacro OpenWith ".m4v"
  !insertmacro AssociationsChanged
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tandrel.exe"
  Delete "$INSTDIR\ra3Zidoz2.dll"
  RMDir /r "$INSTDIR\licenses"
  ; Settings kept beside the program, where its folder was writable.
  Delete "$INSTDIR\option.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro NoOpenWith ".flv"
  !insertmacro NoOpenWith ".f4v"
  !insertmacro NoOpenWith ".mp4"
  !insertmacro NoOpenWith ".m4v"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "Software\Classes\Applications\tandrel.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro AssociationsChanged
SectionEnd
