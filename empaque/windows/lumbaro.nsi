; Lumbaro's Windows installer: per user, no administrator rights, into
; %LOCALAPPDATA%\Programs\Lumbaro. Built by cmake/windows/instalador.cmake, which defines:
;   VERSION      x.y.z
;   ID           the application identifier (Apps entry key, single-instance objects)
;   PROGRAMA     lumbaro.exe
;   NODE         node.exe
;   TRABAJADOR   the folder holding trabajador.ts and miniaturas\
;   LICENCIAS    the folder of licence texts to ship
;   ICONO        icon.ico
;   LATERAL      the welcome and finish pages' side picture, 164x314 BMP (the icon on its
;                own purple, made with ImageMagick from icons/128x128@2x.png)
;   SALIDA       the installer to write
;   CARGADOR     (optional) Microsoft's WebView2Loader.dll
;   COMPRESION   (optional) the compressor instead of LZMA: the tests' installer uses zlib,
;                many times quicker to build, a third larger
;
; Modes: interactive; /P passive (only the progress shows, nothing is asked; what an update
; runs); /S silent. /OCULTA with /P starts Lumbaro hidden afterwards, as it was running.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
!ifdef COMPRESION
SetCompressor /SOLID ${COMPRESION}
!else
SetCompressor /SOLID lzma
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define CLAVE_APPS "Software\Microsoft\Windows\CurrentVersion\Uninstall\${ID}"
!define CLAVE_RUN "Software\Microsoft\Windows\CurrentVersion\Run"
!define CLAVE_APROBADOS "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define CLIENTE_WEBVIEW2 "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define DESCARGA_WEBVIEW2 "https://developer.microsoft.com/microsoft-edge/webview2/"
!define DESINSTALADOR "Desinstalar Lumbaro.exe"
; How long a running Lumbaro gets to stop its worker and exit (it kills the worker after 10 s).
!define ESPERA_SALIDA_MS 25000

Name "Lumbaro"
OutFile "${SALIDA}"
InstallDir "$LOCALAPPDATA\Programs\Lumbaro"
BrandingText "Lumbaro ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
; Nothing to choose by size: the space line would only say "0.0 KB" on the uninstaller's page.
SpaceTexts none

!define MUI_ICON "${ICONO}"
!define MUI_UNICON "${ICONO}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${LATERAL}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "¿Seguro que quieres dejar la instalación de Lumbaro?"

Var Pasivo
Var Oculta

!define MUI_PAGE_CUSTOMFUNCTION_PRE SaltarSiPasivo
; The stock text speaks of an "ordenador" and asks to close other programs; ours needs neither.
!define MUI_WELCOMEPAGE_TEXT "Este asistente instala Lumbaro en tu computadora, solo para tu usuario: no hace falta ser administrador.$\r$\n$\r$\nSi Lumbaro está abierto, se cierra solo mientras se instala y se abre al terminar.$\r$\n$\r$\nHaz clic en Instalar para empezar."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_SUBTEXT "Un momento: Lumbaro se está instalando."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SaltarSiPasivo
!define MUI_FINISHPAGE_TITLE "Lumbaro quedó instalado"
!define MUI_FINISHPAGE_TEXT "Lumbaro ya está abierto: lo encuentras en el área de notificación, junto a la hora, y en el menú Inicio."
!insertmacro MUI_PAGE_FINISH

; The stock uninstaller pages speak formally ("su sistema", "Presione"); the program does not.
!define MUI_PAGE_HEADER_SUBTEXT "Quita Lumbaro de tu computadora."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Lumbaro se quita de esta carpeta. Haz clic en Siguiente para seguir."
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Tus datos"
!define MUI_PAGE_HEADER_SUBTEXT "Elige si se borran también."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tus datos (la conexión de esta computadora, los ajustes y el registro) quedan guardados salvo que marques la casilla."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Qué se quita:"
!define MUI_COMPONENTSPAGE_TEXT_DESCRIPTION_INFO "Pasa el mouse sobre una opción para ver qué incluye."
!insertmacro MUI_UNPAGE_COMPONENTS
!define MUI_PAGE_HEADER_SUBTEXT "Un momento: Lumbaro se está quitando."
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "Lumbaro"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "Lumbaro"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de Lumbaro"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "Lumbaro"

; Asks a running Lumbaro to exit and waits, at most ESPERA_SALIDA_MS, until its
; single-instance mutex is gone: by then its worker has stopped too, and the files are free.
; Leaves $0 "1" when it is gone, "0" when it still runs.
!macro PEDIR_SALIDA
    StrCpy $0 "1"
    ${If} ${FileExists} "$INSTDIR\Lumbaro.exe"
        DetailPrint "Pidiendo a Lumbaro que se cierre..."
        ExecWait '"$INSTDIR\Lumbaro.exe" --salir'
        StrCpy $1 0
        ${Do}
            ; SYNCHRONIZE only: we never own it.
            System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${ID}.instancia") p .r2'
            ${If} $2 P= 0
                StrCpy $0 "1"
                ${ExitDo}
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r2)'
            StrCpy $0 "0"
            ${If} $1 >= ${ESPERA_SALIDA_MS}
                ${ExitDo}
            ${EndIf}
            Sleep 250
            IntOp $1 $1 + 250
        ${Loop}
    ${EndIf}
!macroend

Function .onInit
    StrCpy $Pasivo "0"
    StrCpy $Oculta "0"
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/P" $R1
    ${IfNot} ${Errors}
        StrCpy $Pasivo "1"
        SetAutoClose true
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/OCULTA" $R1
    ${IfNot} ${Errors}
        StrCpy $Oculta "1"
    ${EndIf}
FunctionEnd

Function SaltarSiPasivo
    ${If} $Pasivo == "1"
        Abort
    ${EndIf}
FunctionEnd

Section "Lumbaro" SecPrograma
    SectionIn RO
    SetOutPath "$INSTDIR"
    !insertmacro PEDIR_SALIDA
    ${If} $0 != "1"
        MessageBox MB_OK|MB_ICONSTOP "Lumbaro sigue abierto y no se puede reemplazar. Ciérralo desde su ícono junto a la hora y vuelve a abrir el instalador." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}

    File "/oname=Lumbaro.exe" "${PROGRAMA}"
!ifdef CARGADOR
    File "/oname=WebView2Loader.dll" "${CARGADOR}"
!endif
    SetOutPath "$INSTDIR\bin\node"
    File "/oname=node.exe" "${NODE}"
    SetOutPath "$INSTDIR\trabajador"
    File "${TRABAJADOR}\trabajador.ts"
    SetOutPath "$INSTDIR\trabajador\miniaturas"
    File "${TRABAJADOR}\miniaturas\*.jpg"
    SetOutPath "$INSTDIR\licencias"
    File "${LICENCIAS}\*.txt"
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\${DESINSTALADOR}"
    CreateShortcut "$SMPROGRAMS\Lumbaro.lnk" "$INSTDIR\Lumbaro.exe" "" "$INSTDIR\Lumbaro.exe" 0

    WriteRegStr HKCU "${CLAVE_APPS}" "DisplayName" "Lumbaro"
    WriteRegStr HKCU "${CLAVE_APPS}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${CLAVE_APPS}" "Publisher" "Lumbaro"
    WriteRegStr HKCU "${CLAVE_APPS}" "DisplayIcon" "$INSTDIR\Lumbaro.exe,0"
    WriteRegStr HKCU "${CLAVE_APPS}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${CLAVE_APPS}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
    WriteRegStr HKCU "${CLAVE_APPS}" "QuietUninstallString" '"$INSTDIR\${DESINSTALADOR}" /S'
    WriteRegDWORD HKCU "${CLAVE_APPS}" "NoModify" 1
    WriteRegDWORD HKCU "${CLAVE_APPS}" "NoRepair" 1
    ; In KB, what makensis counted of the files above.
    SectionGetSize ${SecPrograma} $0
    WriteRegDWORD HKCU "${CLAVE_APPS}" "EstimatedSize" $0

    ; Without the runtime the window stays empty; the tray and the worker work regardless.
    Call HayWebView2
    Pop $0
    ${If} $0 == "0"
    ${AndIf} $Pasivo == "0"
        MessageBox MB_YESNO|MB_ICONINFORMATION "Lumbaro muestra su ventana con Microsoft Edge WebView2, que no está instalado en esta computadora. Sin él, Lumbaro funciona desde su ícono junto a la hora, pero su ventana queda vacía.$\r$\n$\r$\n¿Abrir la página de Microsoft para descargarlo?" /SD IDNO IDNO sinWebView2
        ExecShell "open" "${DESCARGA_WEBVIEW2}"
        sinWebView2:
    ${EndIf}

    ; Not after a silent install: whoever ran it decides.
    ${IfNot} ${Silent}
        ${If} $Oculta == "1"
            Exec '"$INSTDIR\Lumbaro.exe" --oculta'
        ${Else}
            Exec '"$INSTDIR\Lumbaro.exe"'
        ${EndIf}
    ${EndIf}
SectionEnd

; "1" on the stack when a WebView2 runtime is installed, per machine or per user: a `pv`
; value that is there and not empty nor "0.0.0.0".
Function HayWebView2
    ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${CLIENTE_WEBVIEW2}" "pv"
    ${If} $0 == ""
    ${OrIf} $0 == "0.0.0.0"
        ReadRegStr $0 HKCU "Software\${CLIENTE_WEBVIEW2}" "pv"
    ${EndIf}
    ${If} $0 == ""
    ${OrIf} $0 == "0.0.0.0"
        Push "0"
    ${Else}
        Push "1"
    ${EndIf}
FunctionEnd

Section "un.Lumbaro" SecUnPrograma
    SectionIn RO
    !insertmacro PEDIR_SALIDA
    ${If} $0 != "1"
        MessageBox MB_OK|MB_ICONSTOP "Lumbaro sigue abierto y no se puede quitar. Ciérralo desde su ícono junto a la hora y vuelve a intentarlo." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}

    ; Only what the installer put there: the folder may have been chosen with /D=.
    Delete "$INSTDIR\Lumbaro.exe"
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\bin\node\node.exe"
    RMDir "$INSTDIR\bin\node"
    RMDir "$INSTDIR\bin"
    Delete "$INSTDIR\trabajador\miniaturas\*.jpg"
    RMDir "$INSTDIR\trabajador\miniaturas"
    Delete "$INSTDIR\trabajador\trabajador.ts"
    RMDir "$INSTDIR\trabajador"
    Delete "$INSTDIR\licencias\*.txt"
    RMDir "$INSTDIR\licencias"
    Delete "$INSTDIR\${DESINSTALADOR}"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Lumbaro.lnk"
    DeleteRegKey HKCU "${CLAVE_APPS}"
    DeleteRegValue HKCU "${CLAVE_RUN}" "Lumbaro"
    DeleteRegValue HKCU "${CLAVE_APROBADOS}" "Lumbaro"
SectionEnd

Section /o "un.Borrar también mis datos de Lumbaro" SecUnDatos
    RMDir /r "$LOCALAPPDATA\Lumbaro"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnPrograma} "El programa, su acceso en el menú Inicio, su entrada en Aplicaciones y el inicio con Windows."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnDatos} "La carpeta de datos: la conexión de esta computadora con tu cuenta, los ajustes, el registro y los archivos de trabajo."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
