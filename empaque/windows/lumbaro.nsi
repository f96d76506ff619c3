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
;   FIRMAR       (optional) the command that signs the files it is given in place
;                (cmake/windows/firma.cmake); with it, PLUGINS_FIRMADOS holds NSIS's plug-ins
;                already signed
;
; Exit codes besides NSIS's own: 2 Lumbaro still runs, 3 a file of the installation could not
; be written (nothing after it was touched), 4 started as administrator.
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

!ifdef FIRMAR
; The plug-ins are packed signed; the installer and the uninstaller are signed as written.
!addplugindir /amd64-unicode "${PLUGINS_FIRMADOS}/amd64-unicode"
!finalize 'sh "${FIRMAR}" "%1"' = 0
!uninstfinalize 'sh "${FIRMAR}" "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define CLAVE_APPS "Software\Microsoft\Windows\CurrentVersion\Uninstall\${ID}"
!define CLAVE_RUN "Software\Microsoft\Windows\CurrentVersion\Run"
!define CLAVE_APROBADOS "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define CLIENTE_WEBVIEW2 "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define ESTADO_WEBVIEW2 "Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define DLL_WEBVIEW2 "EBWebView\x64\EmbeddedBrowserWebView.dll"
!define DESCARGA_WEBVIEW2 "https://developer.microsoft.com/microsoft-edge/webview2/"
; Lumbaro's own key; the value says the download of WebView2 was offered for this install.
!define CLAVE_PROPIA "Software\${ID}"
!define VALOR_PREGUNTA "PreguntaWebView2"
!define TEXTO_SIN_WEBVIEW2 "Lumbaro abre su ventana con Microsoft Edge WebView2, que no está instalado en esta computadora. Sin su ventana no puedes empezar a usar Lumbaro ni ver qué está haciendo; si ya lo habías empezado, sigue trabajando en segundo plano.$\r$\n$\r$\nCuando lo instales, haz clic en el ícono de Lumbaro junto a la hora."
!define DESINSTALADOR "Desinstalar Lumbaro.exe"
; How long a running Lumbaro gets to stop its worker and exit (it kills the worker after 10 s).
!define ESPERA_SALIDA_MS 25000
; How long the files then get to be let go of: the program's image and the worker's node.exe,
; which the system may still hold a moment after the mutex is gone.
!define ESPERA_ARCHIVOS_MS 15000

Name "Lumbaro"
OutFile "${SALIDA}"
InstallDir "$LOCALAPPDATA\Programs\Lumbaro"
; An update or a re-run goes where the last install went, even one made with /D=.
InstallDirRegKey HKCU "${CLAVE_APPS}" "InstallLocation"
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
; The stock end header is "Instalación Completada", capitalised as in English.
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Lumbaro quedó instalado"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Lo encuentras junto a la hora y en el menú Inicio."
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
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Lumbaro quedó desinstalado"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Ya no está en tu computadora."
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
        ; The stock line for a command would read "Extrayendo : ... --salir".
        SetDetailsPrint none
        ExecWait '"$INSTDIR\Lumbaro.exe" --salir'
        SetDetailsPrint both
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

; Withdraws an exit request that was not followed (Lumbaro hangs): a resumed Lumbaro must not
; quit by itself with nothing to start it again.
!macro RETIRAR_SALIDA
    System::Call 'kernel32::OpenEventW(i 0x0002, i 0, w "Local\${ID}.salir") p .r2'
    ${If} $2 P<> 0
        System::Call 'kernel32::ResetEvent(p r2)'
        System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
!macroend

; Waits, at most ESPERA_ARCHIVOS_MS, until the program and node.exe can be opened for writing
; as File opens them. Leaves $0 "1" when both can, "0" when one is still held.
!macro ESPERAR_ARCHIVOS
    StrCpy $1 0
    ${Do}
        StrCpy $0 "1"
        ${ForEach} $3 0 1 + 1
            ${If} $3 == 0
                StrCpy $4 "$INSTDIR\Lumbaro.exe"
            ${Else}
                StrCpy $4 "$INSTDIR\bin\node\node.exe"
            ${EndIf}
            ${If} ${FileExists} "$4"
                ; GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING: nothing is changed.
                System::Call 'kernel32::CreateFileW(w r4, i 0x40000000, i 1, p 0, i 3, i 0, p 0) p .r2'
                ${If} $2 P= -1
                    StrCpy $0 "0"
                ${Else}
                    System::Call 'kernel32::CloseHandle(p r2)'
                ${EndIf}
            ${EndIf}
        ${Next}
        ${If} $0 == "1"
        ${OrIf} $1 >= ${ESPERA_ARCHIVOS_MS}
            ${ExitDo}
        ${EndIf}
        Sleep 250
        IntOp $1 $1 + 250
    ${Loop}
!macroend

; File, and when it could not write (a file held by another program, a full disk) the install
; stops there with code 3: nothing after it is touched, and the next run writes everything again.
!macro ARCHIVO ARGUMENTOS
    ClearErrors
    File ${ARGUMENTOS}
    ${If} ${Errors}
        Call ArchivoFallido
    ${EndIf}
!macroend

Function ArchivoFallido
    DetailPrint "No se pudo escribir un archivo: la instalación se detuvo."
    MessageBox MB_OK|MB_ICONSTOP "No se pudo escribir un archivo de Lumbaro en $INSTDIR, y la instalación se detuvo a medias.$\r$\n$\r$\nCierra lo que pueda estar usando esa carpeta y vuelve a abrir el instalador: la termina." /SD IDOK
    SetErrorLevel 3
    Quit
FunctionEnd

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

    ; Started "as administrator" it would install into that account's folders and start Lumbaro
    ; with rights it never needs. Wine gives every process an elevated token: not there.
    System::Call 'kernel32::GetModuleHandleW(w "ntdll.dll") p .r1'
    System::Call 'kernel32::GetProcAddress(p r1, m "wine_get_version") p .r1'
    ${If} $1 P= 0
        ; TOKEN_QUERY; TokenElevationType, 2: elevated through the consent prompt.
        System::Call 'advapi32::OpenProcessToken(p -1, i 0x0008, *p .r1) i .r0'
        ${If} $0 != 0
            System::Call 'advapi32::GetTokenInformation(p r1, i 18, *i .r2, i 4, *i .r3) i .r0'
            System::Call 'kernel32::CloseHandle(p r1)'
            ${If} $0 != 0
            ${AndIf} $2 == 2
                MessageBox MB_OK|MB_ICONSTOP "El instalador se abrió como administrador. Lumbaro se instala solo para tu usuario y no necesita esos permisos: vuelve a abrirlo con doble clic, sin «Ejecutar como administrador»." /SD IDOK
                SetErrorLevel 4
                Quit
            ${EndIf}
        ${EndIf}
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
        !insertmacro RETIRAR_SALIDA
        MessageBox MB_OK|MB_ICONSTOP "Lumbaro no responde y no se puede reemplazar mientras sigue abierto. Ciérralo desde el Administrador de tareas (Ctrl+Mayús+Esc) o reinicia la computadora, y vuelve a abrir el instalador." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    !insertmacro ESPERAR_ARCHIVOS
    ${If} $0 != "1"
        MessageBox MB_OK|MB_ICONSTOP "Otro programa sigue usando los archivos de Lumbaro en $INSTDIR. No se cambió nada: espera un momento y vuelve a abrir el instalador." /SD IDOK
        SetErrorLevel 3
        Quit
    ${EndIf}

    !insertmacro ARCHIVO '"/oname=Lumbaro.exe" "${PROGRAMA}"'
!ifdef CARGADOR
    !insertmacro ARCHIVO '"/oname=WebView2Loader.dll" "${CARGADOR}"'
!endif
    SetOutPath "$INSTDIR\bin\node"
    !insertmacro ARCHIVO '"/oname=node.exe" "${NODE}"'
    SetOutPath "$INSTDIR\trabajador"
    !insertmacro ARCHIVO '"${TRABAJADOR}\trabajador.ts"'
    SetOutPath "$INSTDIR\trabajador\miniaturas"
    !insertmacro ARCHIVO '"${TRABAJADOR}\miniaturas\*.jpg"'
    SetOutPath "$INSTDIR\licencias"
    !insertmacro ARCHIVO '"${LICENCIAS}\*.txt"'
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

    ; Without the runtime the window cannot open, and a first run is started from it. The
    ; download is offered once per install: here when someone is asked, else by Lumbaro at its
    ; first window, which reads this value to know.
    DeleteRegValue HKCU "${CLAVE_PROPIA}" "${VALOR_PREGUNTA}"
    StrCpy $5 "0"
    Call HayWebView2
    Pop $0
    ${If} $0 == "0"
    ${AndIf} $Pasivo == "0"
    ${AndIfNot} ${Silent}
        StrCpy $5 "1"
        WriteRegDWORD HKCU "${CLAVE_PROPIA}" "${VALOR_PREGUNTA}" 1
        MessageBox MB_YESNO|MB_ICONINFORMATION "${TEXTO_SIN_WEBVIEW2}$\r$\n$\r$\n¿Abrir la página de Microsoft para descargarlo?" IDNO sinWebView2
        SetDetailsPrint none
        ExecShell "open" "${DESCARGA_WEBVIEW2}"
        SetDetailsPrint both
        sinWebView2:
    ${EndIf}

    ; Not after a silent install: whoever ran it decides. Hidden when the window could not
    ; open anyway and the user has just read why.
    ${IfNot} ${Silent}
        SetDetailsPrint none
        ${If} $Oculta == "1"
        ${OrIf} $5 == "1"
            Exec '"$INSTDIR\Lumbaro.exe" --oculta'
        ${Else}
            Exec '"$INSTDIR\Lumbaro.exe"'
        ${EndIf}
        SetDetailsPrint both
    ${EndIf}
SectionEnd

; "1" on the stack when a 64-bit WebView2 runtime is installed, per machine or per user, as
; Lumbaro looks for it: the runtime's DLL exists in the version folder its state key names, or in
; the folder its client key names (or the usual one) with that key's version `pv` (not empty,
; not "0.0.0.0"). A runtime with only its 32-bit part does not count.
!macro DLL_EN CARPETA
    ${If} "${CARPETA}" != ""
    ${AndIf} ${FileExists} "${CARPETA}\${DLL_WEBVIEW2}"
        StrCpy $0 "1"
    ${EndIf}
!macroend
!macro RUNTIME_EN RAIZ VISTA HABITUAL
    ${If} $0 == "0"
        SetRegView ${VISTA}
        ReadRegStr $1 ${RAIZ} "Software\${ESTADO_WEBVIEW2}" "EBWebView"
        ; The value may name the EBWebView folder itself, as Lumbaro takes it too.
        Push $3
        StrCpy $3 $1 "" -1
        ${If} $3 == "\"
            StrCpy $1 $1 -1
        ${EndIf}
        StrCpy $3 $1 "" -10
        ${If} $3 == "\EBWebView"
            StrCpy $1 $1 -10
        ${EndIf}
        Pop $3
        !insertmacro DLL_EN "$1"
        ReadRegStr $1 ${RAIZ} "Software\${CLIENTE_WEBVIEW2}" "pv"
        ReadRegStr $2 ${RAIZ} "Software\${CLIENTE_WEBVIEW2}" "location"
        ${If} $2 == ""
            StrCpy $2 "${HABITUAL}\Microsoft\EdgeWebView\Application"
        ${EndIf}
        ${If} $1 != ""
        ${AndIf} $1 != "0.0.0.0"
            !insertmacro DLL_EN "$2\$1"
        ${EndIf}
        SetRegView default
    ${EndIf}
!macroend
Function HayWebView2
    StrCpy $0 "0"
    !insertmacro RUNTIME_EN HKLM 32 "$PROGRAMFILES32"
    !insertmacro RUNTIME_EN HKLM 64 "$PROGRAMFILES32"
    !insertmacro RUNTIME_EN HKCU 64 "$LOCALAPPDATA"
    Push $0
FunctionEnd

Section "un.Lumbaro" SecUnPrograma
    SectionIn RO
    !insertmacro PEDIR_SALIDA
    ${If} $0 != "1"
        !insertmacro RETIRAR_SALIDA
        MessageBox MB_OK|MB_ICONSTOP "Lumbaro no responde y no se puede quitar mientras sigue abierto. Ciérralo desde el Administrador de tareas (Ctrl+Mayús+Esc) o reinicia la computadora, y vuelve a intentarlo." /SD IDOK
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
    DeleteRegKey HKCU "${CLAVE_PROPIA}"
    DeleteRegValue HKCU "${CLAVE_RUN}" "Lumbaro"
    DeleteRegValue HKCU "${CLAVE_APROBADOS}" "Lumbaro"
SectionEnd

; Short enough for the components list, which cuts longer names off.
Section /o "un.Borrar mis datos" SecUnDatos
    RMDir /r "$LOCALAPPDATA\Lumbaro"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnPrograma} "El programa, su acceso en el menú Inicio, su entrada en Aplicaciones y el inicio con Windows."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnDatos} "La carpeta de datos: la conexión de esta computadora con tu cuenta, los ajustes, el registro y los archivos de trabajo."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
