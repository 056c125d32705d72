; Orvane's additions to the installer script CPack writes (included near its top).
!include "LogicLib.nsh"
!include "FileFunc.nsh"

; The first section to run, before any file or folder is made: a silent install adds the
; programs' folder to PATH only when asked with /PATH=AllUsers or /PATH=CurrentUser, and stops
; with nothing installed on any other /PATH value. It sets the options page's radio buttons
; (field 2: not on PATH, 3: all users, 4: current user), which the install then reads. An
; interactive install keeps what its user chose on that page.
Section "-Silent PATH option"
  ${IfNot} ${Silent}
    Return
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PATH=" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  ${If} $R1 == "AllUsers"
    StrCpy $R2 3
  ${ElseIf} $R1 == "CurrentUser"
    StrCpy $R2 4
  ${Else}
    SetErrorLevel 2
    Abort "Unknown /PATH=$R1: use /PATH=AllUsers or /PATH=CurrentUser"
  ${EndIf}
  !insertmacro MUI_INSTALLOPTIONS_WRITE "NSIS.InstallOptions.ini" "Field 2" "State" "0"
  !insertmacro MUI_INSTALLOPTIONS_WRITE "NSIS.InstallOptions.ini" "Field $R2" "State" "1"
SectionEnd

; Whether the folder is on PATH already is judged from this process's PATH, which it got when
; it started: installing over an earlier version (whose uninstaller has just taken the folder
; off PATH) would find it there and leave it off. The registry's PATH, as it is now, decides.
Section "-Current PATH"
  ReadRegStr $R0 HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "PATH"
  ReadRegStr $R1 HKCU "Environment" "PATH"
  ${If} $R1 != ""
    StrCpy $R0 "$R0;$R1"
  ${EndIf}
  ExpandEnvStrings $R0 $R0
  System::Call 'kernel32::SetEnvironmentVariable(t "PATH", t R0)'
SectionEnd

; The Start menu holds the window's shortcut only: the programs list uninstalls. Without the
; window the folder is left empty, and removed.
Function OrvaneAfterInstall
  Delete "$SMPROGRAMS\$STARTMENU_FOLDER\Uninstall.lnk"
  RMDir "$SMPROGRAMS\$STARTMENU_FOLDER"
FunctionEnd

; What CPack's uninstaller leaves: the vendor's registry key above the program's, and the
; empty per-user PATH value its PATH removal writes where the install had made that value.
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "Software\${ORVANE_VENDOR}"
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "PATH"
  ${If} $0 == ""
  ${AndIfNot} ${Errors}
    DeleteRegValue HKCU "Environment" "PATH"
  ${EndIf}
FunctionEnd
