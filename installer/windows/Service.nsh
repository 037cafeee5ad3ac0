; The service "ferrolink" as the setup program sees it: its state in the service control manager,
; waits for a state, and waits until its program file may be replaced. The state is asked of the
; manager itself, not read from the text of sc or net, which differs by Windows language.
; Both the installer and the uninstaller need these, and NSIS keeps their functions apart, hence
; one macro that defines each function for the prefix given ("" or "un.").

!include LogicLib.nsh

!define SERVICE_NAME "ferrolink"

; Service states of the manager; 0 stands for "not registered" here.
!define SVC_NOT_REGISTERED 0
!define SVC_STOPPED 1
!define SVC_RUNNING 4

!define SC_MANAGER_CONNECT 0x0001
!define SERVICE_QUERY_STATUS 0x0004

; How long a start or stop may take: the program's own stop waits up to 30 s for its relay to close.
!define SERVICE_WAIT_MS 40000
; How long a stopped service's process may take to end and let go of its program file.
!define FILE_RELEASE_WAIT_MS 15000
!define POLL_MS 200

!macro SERVICE_FUNCTIONS PREFIX

; Pushes the service's current state (SVC_NOT_REGISTERED when the manager does not know it).
Function ${PREFIX}ServiceState
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ${SVC_NOT_REGISTERED}
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i ${SC_MANAGER_CONNECT}) p.r0'
  ${If} $0 P<> 0
    System::Call 'advapi32::OpenServiceW(p r0, w "${SERVICE_NAME}", i ${SERVICE_QUERY_STATUS}) p.r1'
    ${If} $1 P<> 0
      ; SERVICE_STATUS: seven DWORDs, the state second.
      System::Call '*(i, i, i, i, i, i, i) p.r2'
      System::Call 'advapi32::QueryServiceStatus(p r1, p r2) i.r3'
      ${If} $3 <> 0
        System::Call '*$2(i, i .r3)'
      ${Else}
        ; Registered, but its state cannot be read: take it as stopped, the safe guess for a copy.
        StrCpy $3 ${SVC_STOPPED}
      ${EndIf}
      System::Free $2
      System::Call 'advapi32::CloseServiceHandle(p r1)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r0)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
  Exch $3
FunctionEnd

!if "${PREFIX}" == ""
; Only the installer starts and stops the service; the uninstaller leaves that to UNINSTALL.

; Waits until the service is no longer starting or stopping (or SERVICE_WAIT_MS have passed) and
; pushes the state it ended in.
Function ${PREFIX}ServiceSettledState
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    Call ${PREFIX}ServiceState
    Pop $0
    ${If} $0 = ${SVC_NOT_REGISTERED}
    ${OrIf} $0 = ${SVC_STOPPED}
    ${OrIf} $0 = ${SVC_RUNNING}
    ${OrIf} $1 >= ${SERVICE_WAIT_MS}
      ${Break}
    ${EndIf}
    Sleep ${POLL_MS}
    IntOp $1 $1 + ${POLL_MS}
  ${Loop}
  Pop $1
  Exch $0
FunctionEnd

; Stops the service if it runs and pushes the state it ended in (SVC_STOPPED or
; SVC_NOT_REGISTERED when all went well).
Function ${PREFIX}StopService
  Call ${PREFIX}ServiceState
  Exch $0
  ${If} $0 <> ${SVC_NOT_REGISTERED}
  ${AndIf} $0 <> ${SVC_STOPPED}
    DetailPrint "net stop ${SERVICE_NAME}"
    nsExec::ExecToLog '"$SYSDIR\net.exe" stop ${SERVICE_NAME}'
    Pop $0
    Call ${PREFIX}ServiceSettledState
    Pop $0
  ${EndIf}
  Exch $0
FunctionEnd
!endif

; Waits until the service is gone from the manager (a deleted service stays until its process has
; ended) or SERVICE_WAIT_MS have passed, and pushes 1 when it is gone, 0 when not.
Function ${PREFIX}WaitUntilUnregistered
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    Call ${PREFIX}ServiceState
    Pop $0
    ${If} $0 = ${SVC_NOT_REGISTERED}
      StrCpy $0 1
      ${Break}
    ${EndIf}
    ${If} $1 >= ${SERVICE_WAIT_MS}
      StrCpy $0 0
      ${Break}
    ${EndIf}
    Sleep ${POLL_MS}
    IntOp $1 $1 + ${POLL_MS}
  ${Loop}
  Pop $1
  Exch $0
FunctionEnd

; Waits until the file on the stack may be written (a program's file is locked until its process
; has ended) and pushes 1 when it may, 0 when it is still locked after FILE_RELEASE_WAIT_MS.
Function ${PREFIX}WaitUntilWritable
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    ${IfNot} ${FileExists} $0
      StrCpy $1 1
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $1 $0 a
    ${IfNot} ${Errors}
      FileClose $1
      StrCpy $1 1
      ${Break}
    ${EndIf}
    ${If} $2 >= ${FILE_RELEASE_WAIT_MS}
      StrCpy $1 0
      ${Break}
    ${EndIf}
    Sleep ${POLL_MS}
    IntOp $2 $2 + ${POLL_MS}
  ${Loop}
  StrCpy $0 $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

!macroend
