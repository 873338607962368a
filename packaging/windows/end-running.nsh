; MIRVAL_END_RUNNING: ends every process started from this folder's
; mirval.exe, before its files are replaced or removed (Windows refuses to
; touch a running executable). The program has no window of its own to
; close, so it is terminated; its settings are written whole or not at all.
; A copy of the program elsewhere (a portable one) is left running.
!ifndef MIRVAL_END_RUNNING_NSH
!define MIRVAL_END_RUNNING_NSH
!macro MIRVAL_END_RUNNING
  System::Alloc 16384
  Pop $R0
  System::Call 'kernel32::K32EnumProcesses(p R0, i 16384, *i .R1) i .R2'
  StrCpy $R3 0
  IntCmp $R2 0 mirval_end_done
  mirval_end_loop:
    IntCmp $R3 $R1 mirval_end_done 0 mirval_end_done
    IntPtrOp $R4 $R0 + $R3
    System::Call '*$R4(i .R5)'
    ; PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION, SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i R5) p .R6'
    IntPtrCmp $R6 0 mirval_end_next
    System::Call 'kernel32::QueryFullProcessImageNameW(p R6, i 0, w .R7, *i ${NSIS_MAX_STRLEN}) i .R9'
    IntCmp $R9 0 mirval_end_close
    StrCmp $R7 "$INSTDIR\mirval.exe" 0 mirval_end_close
      System::Call 'kernel32::TerminateProcess(p R6, i 1)'
      System::Call 'kernel32::WaitForSingleObject(p R6, i 5000)'
    mirval_end_close:
    System::Call 'kernel32::CloseHandle(p R6)'
    mirval_end_next:
    IntOp $R3 $R3 + 4
    Goto mirval_end_loop
  mirval_end_done:
  System::Free $R0
!macroend
!endif
