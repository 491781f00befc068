; Example installer for a product that ships langselect.exe (NSIS 3).
;
;   makensis -NOCD -DPRODUCT=Product -DSTEM=product -DSOURCE_DIR=files langselect.nsi
;
; SOURCE_DIR holds langselect.exe and the language packs, already named
; <stem>.<ext> (without -NOCD, relative paths start at this script's folder).
; The installer puts them into "Program Files\<product>" (or the folder of the
; installed version, on a reinstall or upgrade), with an empty guide file
; <stem>.lng where there is none yet, and an entry in Programs and Features.
; makensis records each file's modification time: date the files
; SOURCE_DATE_EPOCH first (touch -d "@$SOURCE_DATE_EPOCH" files/*), and the
; same files give the same installer in every build.
;
; The installation's key: where the guide file holds no key by the
; program's own rule, the installer runs langselect.exe /silent /res:<ext>,
; naming a pack it has just installed (the family's default in force when the
; package ships it, else the first of PACKS).  That run can open no window:
; the pack is there, so the choice is stored at once, and a key that cannot be
; made ends it quietly with -1 (the install then fails).  It writes the key and
; stores <ext> for the installing account.  A reinstall or upgrade finds the
; key and leaves the program unrun, so every user's stored choice stays.
;
; An upgrade or reinstall goes into the installed version's folder, whatever
; /D= says, so that one folder holds the product.  The installed version is
; the one the product's entry under HKLM\SOFTWARE\KAVLO\Products records, in
; a folder that still holds the program: a guide file alone (an earlier
; removal keeps some) or an entry whose folder lost the program is none.
;
; The family's values "deflanguage" and "QueltoTitle" are written only where
; they are missing and were never noted, and what was written is noted under
; HKLM\SOFTWARE\KAVLO\Written.  Every product of the family has an entry under
; HKLM\SOFTWARE\KAVLO\Products; the uninstaller of the last one removes a
; value only when it still holds what a product wrote: an administrator's
; value, set before any product or changed since, stays.
;
; Command line, besides NSIS's own /S and /D=folder:
;   /DEFLANGUAGE=<ext>   the default language, where none is set yet
;   /TITLE=<text>        the dialog's caption, where none is set yet
;
; SIGN_COMMAND (optional): a command that signs the file %1 in place; the
; uninstaller is signed with it as makensis makes it (the installer itself is
; signed afterwards, as any file).

Unicode true
Target amd64-unicode ; the x86 stub would write to the 32-bit registry view

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef PRODUCT
  !define PRODUCT "Product"
!endif
!ifndef STEM
  !define STEM "product"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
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
!define PRODUCTS_KEY "SOFTWARE\KAVLO\Products"
; What the family's installers wrote of the two values, so that an uninstall
; can tell its own from an administrator's.
!define WRITTEN_KEY "SOFTWARE\KAVLO\Written"
; The exit code of a run without administrator rights: ERROR_ELEVATION_REQUIRED.
!define EXIT_NOT_ADMIN 740
; The first pack, the key step's choice when the default is not shipped.
!searchparse /noerrors "${PACKS} " "" FIRST_PACK " "
!if "${FIRST_PACK}" == ""
  !error "PACKS names no pack: the key step needs one to name"
!endif
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!ifdef SIGN_COMMAND
  !uninstfinalize `${SIGN_COMMAND}` = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; (No InstallDirRegKey: .onInit takes the entry's folder only where the
; program is there.)
RequestExecutionLevel admin
ShowInstDetails show

Page directory skipWhenInstalled
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var defLanguage   ; DEFLANGUAGE or /DEFLANGUAGE=
Var title         ; TITLE or /TITLE=
Var hadGuide      ; 1: a guide file was there before this run
Var wroteDefault  ; 1: this run wrote "deflanguage"
Var wroteTitle    ; 1: this run wrote "QueltoTitle"
Var installed     ; the installed version's folder, or ""
Var keyPack       ; the pack the key step names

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

; Sets OUT to the installation's key as the program reads it: the guide
; file's bytes up to the first one below 0x20 or at 0x80 and above, at most
; 255, and at least 10 of them; else "".
!macro ReadKey OUT
  StrCpy ${OUT} ""
  ClearErrors
  FileOpen $R0 "$INSTDIR\${STEM}.lng" r
  ${IfNot} ${Errors}
    ${Do}
      StrLen $R1 ${OUT}
      ${If} $R1 >= 255
        ${Break}
      ${EndIf}
      ClearErrors
      FileReadByte $R0 $R2
      ${If} ${Errors}
      ${OrIf} $R2 < 0x20
      ${OrIf} $R2 >= 0x80
        ${Break}
      ${EndIf}
      IntFmt $R2 "%c" $R2
      StrCpy ${OUT} "${OUT}$R2"
    ${Loop}
    FileClose $R0
    StrLen $R1 ${OUT}
    ${If} $R1 < 10
      StrCpy ${OUT} ""
    ${EndIf}
  ${EndIf}
!macroend

; The program's files, for the uninstaller and for a first install that fails;
; the guide file goes too when GUIDE is 1.
!macro RemoveFiles GUIDE
  Delete "$INSTDIR\langselect.exe"
  ${If} ${GUIDE} = 1
    Delete "$INSTDIR\${STEM}.lng"
  ${EndIf}
  !insertmacro ForEachWord RemovePack "${PACKS}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR" ; only when empty: never files the product did not put there
!macroend

; The product's own registry entries; the family's keys stay while other
; values use them.
!macro RemoveEntries
  DeleteRegValue HKLM "${PRODUCTS_KEY}" "${PRODUCT}"
  DeleteRegKey /ifempty HKLM "${PRODUCTS_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
!macroend

!macro RemoveFamilyKeys
  DeleteRegKey /ifempty HKLM "${LANGUAGE_KEY}"
  DeleteRegKey /ifempty HKLM "${WRITTEN_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\KAVLO"
!macroend

; Writes the family's value NAME as TEXT where it is missing and the family
; never wrote one (a note without its value is a value an administrator
; deleted: it is not written back), and notes it as written by the family;
; WROTE becomes 1 when it did.
!macro WriteFamilyValue NAME TEXT WROTE
  StrCpy ${WROTE} 0
  ClearErrors
  ReadRegStr $0 HKLM "${LANGUAGE_KEY}" "${NAME}"
  ${If} ${Errors}
    ClearErrors
    ReadRegStr $0 HKLM "${WRITTEN_KEY}" "${NAME}"
    ${If} ${Errors}
      WriteRegStr HKLM "${LANGUAGE_KEY}" "${NAME}" "${TEXT}"
      WriteRegStr HKLM "${WRITTEN_KEY}" "${NAME}" "${TEXT}"
      StrCpy ${WROTE} 1
    ${EndIf}
  ${EndIf}
!macroend

; With the last product: the value NAME goes only when it still holds what a
; product of the family wrote; the note goes either way.
!macro RemoveFamilyValue NAME
  ClearErrors
  ReadRegStr $0 HKLM "${WRITTEN_KEY}" "${NAME}"
  ${IfNot} ${Errors}
    ReadRegStr $1 HKLM "${LANGUAGE_KEY}" "${NAME}"
    ${IfNot} ${Errors}
    ${AndIf} $1 S== $0
      DeleteRegValue HKLM "${LANGUAGE_KEY}" "${NAME}"
    ${EndIf}
  ${EndIf}
  DeleteRegValue HKLM "${WRITTEN_KEY}" "${NAME}"
!macroend

; The key step's pack: EXT when it is the default in force ($0).
!macro MatchDefault EXT
  ${If} $0 == "${EXT}"
    StrCpy $keyPack "${EXT}"
  ${EndIf}
!macroend

; Installing writes into Program Files and HKLM: without administrator rights
; (a standard user, or UAC turned off) the installer says so and ends, rather
; than failing on the first file.
!macro RefuseWithoutAdministrator WHAT
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP \
        "${WHAT} ${PRODUCT} needs administrator rights: run it as an administrator." /SD IDOK
    SetErrorLevel ${EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  !insertmacro RefuseWithoutAdministrator "Installing"
  ; An installed version keeps its folder: /D= (or the folder page) would
  ; leave it behind, owned by no product.
  StrCpy $installed ""
  ReadRegStr $0 HKLM "${PRODUCTS_KEY}" "${PRODUCT}"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\langselect.exe"
    StrCpy $installed $0
    StrCpy $INSTDIR $0
  ${EndIf}
  StrCpy $defLanguage "${DEFLANGUAGE}"
  StrCpy $title "${TITLE}"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/DEFLANGUAGE=" $R1
  ${IfNot} ${Errors}
    StrCpy $defLanguage $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/TITLE=" $R1
  ${IfNot} ${Errors}
    StrCpy $title $R1
  ${EndIf}
FunctionEnd

Function skipWhenInstalled
  ${If} $installed != ""
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  SetRegView 64
  ${If} $installed != ""
    DetailPrint "${PRODUCT} is installed in $installed: installing there."
  ${EndIf}
  StrCpy $hadGuide 0
  ${If} ${FileExists} "$INSTDIR\${STEM}.lng"
    StrCpy $hadGuide 1
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}\langselect.exe"
  !insertmacro ForEachWord InstallPack "${PACKS}"

  ; An empty guide file, where there is none: the program writes the
  ; installation's unique key into it.  An existing one keeps its key.
  ${If} $hadGuide = 0
    ClearErrors
    FileOpen $0 "$INSTDIR\${STEM}.lng" w
    IfErrors failed
    FileClose $0
  ${EndIf}

  !insertmacro WriteFamilyValue "deflanguage" "$defLanguage" $wroteDefault
  !insertmacro WriteFamilyValue "QueltoTitle" "$title" $wroteTitle

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${PRODUCTS_KEY}" "${PRODUCT}" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\langselect.exe"
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Only an installation without a key runs the program: its choice would
  ; be stored over the installing user's own.
  !insertmacro ReadKey $1
  StrCmp $1 "" 0 done
  ; A pack this package installs, so that the choice is made without any
  ; window: the default in force when it is one of PACKS, else the first.
  StrCpy $keyPack "${FIRST_PACK}"
  ReadRegStr $0 HKLM "${LANGUAGE_KEY}" "deflanguage"
  !insertmacro ForEachWord MatchDefault "${PACKS}"
  ; ExecWait gives the exit code as an unsigned number: -1 arrives as
  ; 4294967295, so compare it as a number, never as the text "-1".
  ClearErrors
  ExecWait '"$INSTDIR\langselect.exe" /silent /res:$keyPack' $1
  IfErrors failed
  IntCmp $1 0 done
  DetailPrint "langselect.exe /silent /res:$keyPack failed with exit code $1"

failed:
  ; Only what this run put down: an installed version stays as it was, with
  ; the files of this run (they were replaced either way); a first install
  ; leaves nothing but a guide file that was there before it.
  ${If} $wroteDefault = 1
    DeleteRegValue HKLM "${LANGUAGE_KEY}" "deflanguage"
    DeleteRegValue HKLM "${WRITTEN_KEY}" "deflanguage"
  ${EndIf}
  ${If} $wroteTitle = 1
    DeleteRegValue HKLM "${LANGUAGE_KEY}" "QueltoTitle"
    DeleteRegValue HKLM "${WRITTEN_KEY}" "QueltoTitle"
  ${EndIf}
  ${If} $installed == ""
    !insertmacro RemoveEntries
    IntOp $0 1 - $hadGuide
    !insertmacro RemoveFiles $0
  ${EndIf}
  !insertmacro RemoveFamilyKeys
  SetErrorLevel 2
  Abort "The language setting could not be stored."

done:
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro RefuseWithoutAdministrator "Removing"
FunctionEnd

Section "Uninstall"
  SetRegView 64
  ; The per-user choice is a value named by the installation's key, which
  ; lives in the guide file: read it before the file goes.  Only the
  ; uninstalling user's value can be reached; other users' values stay.
  !insertmacro ReadKey $1
  ${If} $1 != ""
    DeleteRegValue HKCU "${LANGUAGE_KEY}" "$1"
    DeleteRegKey /ifempty HKCU "${LANGUAGE_KEY}"
    DeleteRegKey /ifempty HKCU "SOFTWARE\KAVLO"
  ${EndIf}

  !insertmacro RemoveEntries
  ; The family's values serve every product of the family: what a product
  ; wrote goes with the last product's entry.
  ClearErrors
  EnumRegValue $0 HKLM "${PRODUCTS_KEY}" 0
  ${If} $0 == ""
    !insertmacro RemoveFamilyValue "deflanguage"
    !insertmacro RemoveFamilyValue "QueltoTitle"
  ${EndIf}
  !insertmacro RemoveFamilyKeys
  !insertmacro RemoveFiles 1
SectionEnd
