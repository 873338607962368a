; MIRVAL_END_RUNNING: ends a MIRVAL that still runs, before its files are
; replaced or removed (Windows refuses to touch a running executable).
!ifndef MIRVAL_END_RUNNING_NSH
!define MIRVAL_END_RUNNING_NSH
!macro MIRVAL_END_RUNNING
  ; /F since the program has no window of its own to close. taskkill
  ; answers 0 when it ended one, 128 when none runs.
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM mirval.exe'
  Pop $0
  StrCmp $0 "0" 0 +2
    Sleep 1000
!macroend
!endif
