; Example installer for a product that ships langselect.exe (NSIS 3).
;
;   makensis -NOCD -DPRODUCT=Product -DSTEM=product -DSOURCE_DIR=files langselect.nsi
;
; SOURCE_DIR holds langselect.exe and the language packs, already named
; <stem>.<ext> (without -NOCD, relative paths start at this script's folder).
; The installer puts them and an empty guide file <stem>.lng into
; "Program Files\<product>", writes the machine-wide default language and
; dialog caption, and lets langselect.exe /silent store the default for the
; installing user.  The packs are in place before the program runs: with no
; pack, even /silent shows an error box, and an unattended install would wait
; for someone to press OK.

Unicode true
Target amd64-unicode ; the x86 stub would write to the 32-bit registry view

!ifndef PRODUCT
  !define PRODUCT "Product"
!endif
!ifndef STEM
  !define STEM "product"
!endif
!ifndef SOURCE_DIR
  !define SOURCE_DIR "."
!endif
!ifndef PACKS
  !define PACKS "DEU CSY FRA" ; the packs' extensions, separated by blanks
!endif
!ifndef DEFLANGUAGE
  !define DEFLANGUAGE "DEU" ; the extension /silent chooses
!endif
!ifndef TITLE
  !define TITLE "Language"
!endif
!ifndef OUTFILE
  !define OUTFILE "${STEM}-setup.exe"
!endif

!define LANGUAGE_KEY "SOFTWARE\KAVLO\Language"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Inserts MACRO once for every blank-separated word of LIST.
!macro ForEachWord MACRO LIST
  !searchparse /noerrors "<${LIST}>" "<" _WORD " " _REST ">"
  !ifdef _REST
    !insertmacro ${MACRO} ${_WORD}
    !define /redef _LATER "${_REST}"
    !undef _WORD
    !undef _REST
    !insertmacro ForEachWord ${MACRO} "${_LATER}"
  !else
    !searchparse "<${LIST}>" "<" _WORD ">"
    !insertmacro ${MACRO} ${_WORD}
    !undef _WORD
  !endif
!macroend

!macro InstallPack EXT
  File "${SOURCE_DIR}\${STEM}.${EXT}"
!macroend

!macro RemovePack EXT
  Delete "$INSTDIR\${STEM}.${EXT}"
!macroend

; Everything the installer put down, for the uninstaller and for an install
; that fails halfway.  The family's key stays while other values use it.
!macro RemoveProduct
  SetRegView 64
  DeleteRegValue HKLM "${LANGUAGE_KEY}" "deflanguage"
  DeleteRegValue HKLM "${LANGUAGE_KEY}" "QueltoTitle"
  DeleteRegKey /ifempty HKLM "${LANGUAGE_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\KAVLO"
  Delete "$INSTDIR\langselect.exe"
  Delete "$INSTDIR\${STEM}.lng"
  !insertmacro ForEachWord RemovePack "${PACKS}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR" ; only when empty: never files the product did not put there
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\langselect.exe"
  !insertmacro ForEachWord InstallPack "${PACKS}"

  ; An empty guide file: the program's first run writes the installation's
  ; unique key into it.
  ClearErrors
  FileOpen $0 "$INSTDIR\${STEM}.lng" w
  IfErrors failed
  FileClose $0

  SetRegView 64
  WriteRegStr HKLM "${LANGUAGE_KEY}" "deflanguage" "${DEFLANGUAGE}"
  WriteRegStr HKLM "${LANGUAGE_KEY}" "QueltoTitle" "${TITLE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; ExecWait gives the exit code as an unsigned number: -1 arrives as
  ; 4294967295, so compare it as a number, never as the text "-1".
  ClearErrors
  ExecWait '"$INSTDIR\langselect.exe" /silent' $1
  IfErrors failed
  IntCmp $1 0 done
  DetailPrint "langselect.exe /silent failed with exit code $1"

failed:
  !insertmacro RemoveProduct
  SetErrorLevel 2
  Abort "The language setting could not be stored."

done:
SectionEnd

Section "Uninstall"
  ; The per-user choice is a value named by the installation's key, which
  ; lives in the guide file: read it before the file goes.  The program writes
  ; it with no line end; one added by hand is cut off here.
  ClearErrors
  FileOpen $0 "$INSTDIR\${STEM}.lng" r
  IfErrors values
  FileRead $0 $1 255
  FileClose $0
  StrCpy $2 $1 1 -1
  StrCmp $2 "$\n" 0 +2
  StrCpy $1 $1 -1
  StrCpy $2 $1 1 -1
  StrCmp $2 "$\r" 0 +2
  StrCpy $1 $1 -1
  StrCmp $1 "" values
  SetRegView 64
  DeleteRegValue HKCU "${LANGUAGE_KEY}" "$1"
  DeleteRegKey /ifempty HKCU "${LANGUAGE_KEY}"
  DeleteRegKey /ifempty HKCU "SOFTWARE\KAVLO"

values:
  !insertmacro RemoveProduct
SectionEnd
