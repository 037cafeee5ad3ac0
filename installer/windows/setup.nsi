; The Windows setup program of Vantrel KKT. It installs ferrolink.exe with its settings file (and
; the wizard's programs when the build has them) and leaves the service's registration to the
; program's own INSTALL and UNINSTALL, so that the service's registry values are always the
; program's. An upgrade keeps the user's ferrolink.ini; uninstalling leaves nothing of ours.
;
; Exit codes (silent runs, /S, report through them): 0 installed and the service running;
; 2 nothing changed or the installation stopped half-way (the service could not be stopped or
; registered); 3 installed, but the service did not start (its settings are the usual cause) or
; something around its registration was not done (its port opened in the firewall, its restart
; after a failure).
;
; Built by installer/windows/CMakeLists.txt, which passes the build's files in BUILD_NSH.

Unicode true
Target amd64-unicode
ManifestSupportedOS all

!include "${BUILD_NSH}"
!include LogicLib.nsh
!include x64.nsh
!include "Service.nsh"

!define PRODUCT "Vantrel KKT"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantrelKKT"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\${SERVICE_NAME}"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\Eventlog\Application\${SERVICE_NAME}"
; The Start menu's shortcut to the wizard, in the product's folder.
!define WIZARD_SHORTCUT "orvane.lnk"
!define EXIT_FAILED 2
!define EXIT_NOT_STARTED 3
; ferrolink.exe INSTALL: registered, but something around it (the firewall rule, the recovery
; actions) was not done.
!define INSTALL_INCOMPLETE 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the first installation went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "Vantrel"
VIAddVersionKey /LANG=0 "LegalCopyright" "Vantrel"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${PRODUCT_VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"

LangString NotStopped ${LANG_RUSSIAN} "Не удалось остановить службу ${SERVICE_NAME}; ничего не изменено."
LangString NotStopped ${LANG_ENGLISH} "The service ${SERVICE_NAME} could not be stopped; nothing was changed."
LangString NotReplaced ${LANG_RUSSIAN} "Файл $INSTDIR\ferrolink.exe занят другой программой; служба ${SERVICE_NAME} остановлена."
LangString NotReplaced ${LANG_ENGLISH} "The file $INSTDIR\ferrolink.exe is in use by another program; the service ${SERVICE_NAME} is stopped."
LangString NotRegistered ${LANG_RUSSIAN} "Не удалось зарегистрировать службу ${SERVICE_NAME}."
LangString NotRegistered ${LANG_ENGLISH} "The service ${SERVICE_NAME} could not be registered."
LangString NotStarted ${LANG_RUSSIAN} "Программа установлена, но служба ${SERVICE_NAME} не запустилась. Проверьте настройки в $INSTDIR\ferrolink.ini и запустите её снова (sc start ${SERVICE_NAME})."
LangString NotStarted ${LANG_ENGLISH} "Installed, but the service ${SERVICE_NAME} did not start. Check the settings in $INSTDIR\ferrolink.ini and start it again (sc start ${SERVICE_NAME})."
LangString InstallIncomplete ${LANG_RUSSIAN} "Служба ${SERVICE_NAME} установлена, но настроить вокруг неё удалось не всё (что именно — в подробностях установки). Если не добавлено правило брандмауэра Windows, ККТ с других компьютеров и из сети USB могут не достучаться до службы: откройте её входящий TCP-порт вручную."
LangString InstallIncomplete ${LANG_ENGLISH} "The service ${SERVICE_NAME} is installed, but not everything around it could be set up (the setup's details say what). Where its Windows Firewall rule could not be added, registers on other computers and on the USB network may not reach it: open the service's inbound TCP port by hand."
LangString NotUnregistered ${LANG_RUSSIAN} "Не удалось удалить службу ${SERVICE_NAME}; программа не удалена."
LangString NotUnregistered ${LANG_ENGLISH} "The service ${SERVICE_NAME} could not be removed; nothing was uninstalled."

!insertmacro SERVICE_FUNCTIONS ""
!insertmacro SERVICE_FUNCTIONS "un."

; Stops the setup with a message (shown unless silent) and the exit code given.
!macro FAIL TEXT CODE
  DetailPrint "${TEXT}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel ${CODE}
  Abort
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "64-bit Windows is required." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"

  ; The running program's file cannot be replaced: stop the service first. Its relay connections
  ; close; the registers reconnect once it runs again at the end of this section.
  Call StopService
  Pop $0
  ${If} $0 <> ${SVC_NOT_REGISTERED}
  ${AndIf} $0 <> ${SVC_STOPPED}
    !insertmacro FAIL "$(NotStopped)" ${EXIT_FAILED}
  ${EndIf}
  Push "$INSTDIR\ferrolink.exe"
  Call WaitUntilWritable
  Pop $0
  ${If} $0 <> 1
    !insertmacro FAIL "$(NotReplaced)" ${EXIT_FAILED}
  ${EndIf}

  SetOverwrite on
  File "/oname=ferrolink.exe" "${FERROLINK_EXE}"
  !ifdef ORVANE_CLI_EXE
    File "/oname=orvane-cli.exe" "${ORVANE_CLI_EXE}"
  !endif
  !ifdef ORVANE_EXE
    File "/oname=orvane.exe" "${ORVANE_EXE}"
    ; The wizard in every user's Start menu.
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}\${WIZARD_SHORTCUT}" "$INSTDIR\orvane.exe" "" "$INSTDIR\orvane.exe" 0
  !endif
  ; The settings are the user's once installed, even when broken: an upgrade never replaces them.
  SetOverwrite off
  File "/oname=ferrolink.ini" "${FERROLINK_INI}"
  SetOverwrite on

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ferrolink.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; A service registered from another copy of the program is taken over. One registered from this
  ; folder is brought up to date by INSTALL: what the version installed before did not set (the
  ; recovery actions, the firewall rule that no installation added yet) is added, whatever the
  ; administrator changed in the registration since is kept.
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 != ""
  ${AndIf} $0 != '"$INSTDIR\ferrolink.exe"'
  ${AndIf} $0 != "$INSTDIR\ferrolink.exe"
    nsExec::ExecToLog '"$INSTDIR\ferrolink.exe" UNINSTALL SILENT'
    Pop $0
    Call WaitUntilUnregistered
    Pop $0
  ${EndIf}
  nsExec::ExecToLog '"$INSTDIR\ferrolink.exe" INSTALL SILENT'
  Pop $0
  ${If} $0 == ${INSTALL_INCOMPLETE}
    DetailPrint "$(InstallIncomplete)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(InstallIncomplete)" /SD IDOK
    SetErrorLevel ${EXIT_NOT_STARTED}
  ${ElseIf} $0 != 0
    !insertmacro FAIL "$(NotRegistered)" ${EXIT_FAILED}
  ${EndIf}

  DetailPrint "net start ${SERVICE_NAME}"
  nsExec::ExecToLog '"$SYSDIR\net.exe" start ${SERVICE_NAME}'
  Pop $0
  Call ServiceSettledState
  Pop $0
  ${If} $0 <> ${SVC_RUNNING}
    DetailPrint "$(NotStarted)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotStarted)" /SD IDOK
    SetErrorLevel ${EXIT_NOT_STARTED}
  ${EndIf}
SectionEnd

; Sets $0 to 1 when the text in $0 names a file in the folder itself: no folder part, no drive,
; no wildcard (Delete would take "*" as every file).
Function un.IsBareFileName
  Push $1
  Push $2
  StrCpy $2 0
  ${If} $0 == ""
  ${OrIf} $0 == "."
  ${OrIf} $0 == ".."
    StrCpy $0 0
    Goto done
  ${EndIf}
  ${Do}
    StrCpy $1 $0 1 $2
    ${If} $1 == ""
      StrCpy $0 1
      ${Break}
    ${EndIf}
    ${If} $1 == "\"
    ${OrIf} $1 == "/"
    ${OrIf} $1 == ":"
    ${OrIf} $1 == "*"
    ${OrIf} $1 == "?"
      StrCpy $0 0
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  done:
  Pop $2
  Pop $1
FunctionEnd

Section "Uninstall"
  ; Only the service of this folder is ours to remove; UNINSTALL stops it (closing its relay
  ; connections) and removes its event-log source as well.
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 == '"$INSTDIR\ferrolink.exe"'
  ${OrIf} $0 == "$INSTDIR\ferrolink.exe"
    nsExec::ExecToLog '"$INSTDIR\ferrolink.exe" UNINSTALL SILENT'
    Pop $0
    Call un.WaitUntilUnregistered
    Pop $0
    ${If} $0 <> 1
      !insertmacro FAIL "$(NotUnregistered)" ${EXIT_FAILED}
    ${EndIf}
  ${EndIf}
  ReadRegStr $0 HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile"
  ${If} $0 == "$INSTDIR\ferrolink.exe"
    DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  ${EndIf}

  Push "$INSTDIR\ferrolink.exe"
  Call un.WaitUntilWritable
  Pop $0

  ; The service's log, when it is kept beside the program: under its default name and under the
  ; name the settings give now.
  Delete "$INSTDIR\Log.txt"
  ReadINIStr $1 "$INSTDIR\ferrolink.ini" "settings" "LogFile"
  ${If} $1 == ""
    StrCpy $1 "Log.txt"
  ${EndIf}
  StrCpy $0 $1
  Call un.IsBareFileName
  ${If} $0 == 1
    Delete "$INSTDIR\$1"
  ${EndIf}

  Delete /REBOOTOK "$INSTDIR\ferrolink.exe"
  Delete "$INSTDIR\orvane-cli.exe"
  Delete "$INSTDIR\orvane.exe"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\${WIZARD_SHORTCUT}"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\ferrolink.ini"
  Delete "$INSTDIR\uninstall.exe"
  ; Not recursive: anything else in the folder is the user's and keeps it.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
