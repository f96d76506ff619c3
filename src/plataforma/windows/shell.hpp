#pragma once
// What the files of the Windows shell share, and the hooks test programs use. Not part of the
// facility headers: the core never sees Win32.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/bucle_principal.hpp"

namespace lumbaro::plataforma::interno {

// --- the tray (bandeja.cpp) ---

// The message the shell sends to the tray's window for each event on the icon.
inline constexpr UINT mensajeIconoBandeja = WM_APP + 2;

// The popup menu of the entries; command i + 1 is entry i.
HMENU construirMenu(const std::vector<EntradaMenu>& entradas);

// The id of the entry behind a menu command; none for 0 (no choice), separators, disabled
// entries and commands out of range.
std::optional<std::string> idElegido(const std::vector<EntradaMenu>& entradas, UINT comando);

// The hidden window that receives the icon's events; null while there is no icon.
HWND ventanaBandeja();

// An icon of the picture's pixels; null when the picture is malformed or the system refuses.
HICON crearHicon(const Imagen& imagen);

// The notification area's icon size now: the small-icon size at the primary monitor's DPI;
// and at a given DPI.
int ladoIconoBandeja();
int ladoIconoBandeja(UINT dpi);

// Keyboard selects closer together than this are one: Enter sends its select twice.
inline constexpr DWORD msSelectRepetido = 500;

// What carries the icon's changes to the shell: Shell_NotifyIconW, unless a test program put a
// stand-in that wraps it (null puts it back).
using Notificador = BOOL(WINAPI*)(DWORD mensaje, NOTIFYICONDATAW* datos);
void usarNotificador(Notificador notificador);

// Takes the icon, if any, out of the notification area: the process is about to end, and the
// shell would otherwise show it until the pointer passes over it.
void quitarBandeja();

// --- the page's files (archivos_pagina.cpp) ---

struct ArchivoPagina {
    std::string_view ruta;  // "/index.html", "/assets/..."
    std::span<const std::uint8_t> bytes;
};

// The files compiled into the program (a generated source).
std::span<const ArchivoPagina> archivosIncluidos();

// The page is served from these files. By default those compiled into the program; a test
// program calls this before `iniciarShell`.
void usarArchivosPagina(std::span<const ArchivoPagina> archivos);

// The page's own origin: never resolved on the network (".localhost"), every request to it is
// answered from the embedded files.
inline constexpr std::wstring_view origenPagina = L"https://lumbaro.localhost";
inline constexpr const wchar_t* paginaInicial = L"https://lumbaro.localhost/index.html";

// Whether the address lies under the page's own origin.
bool esPropia(std::wstring_view uri);

struct RespuestaArchivo {
    int estado = 404;
    std::string tipo;  // media type
    std::span<const std::uint8_t> bytes;
    // The response's header lines, "Name: value" joined by CR LF, with the content policy.
    std::string cabeceras;
};

// What a request for that address gets: the embedded file with its type and the content
// policy, or 404.
RespuestaArchivo responderArchivo(std::wstring_view uri);

// --- the bridge (puente.cpp) ---

// Defines window.lumbaroPuente for the page, over the web view's message channel.
extern const wchar_t* const guionPuente;

// What the page asked for in one message.
struct MensajePagina {
    enum class Tipo { invocar, arrastrar, dibujada, desconocido } tipo = Tipo::desconocido;
    double id = 0;
    std::string comando;
    std::string argumentos;  // JSON object text
};
MensajePagina leerMensaje(std::string_view json);

// The reply to an "invocar" message, as JSON text, from the command's result.
std::string respuestaComando(double id, const std::expected<std::string, std::string>& resultado);

// An event pushed to the page, as JSON text.
std::string mensajeEvento(std::string_view evento, std::string_view cargaJson);

// Handles one message from the page (main thread) and returns the reply to post, if any.
std::optional<std::string> atenderMensaje(std::string_view json);

// The path (with its query and fragment) of an address under the service's web origin, as
// the page's `abrir_panel` takes it; none for any other address.
std::optional<std::string> rutaDelServicio(std::wstring_view uri);

// Opens the page of the service's web application as the page's own `abrir_panel` would, so
// the program's one rule for the browser applies. Main thread.
void abrirEnServicio(std::string ruta);

// --- the window (ventana_principal.cpp, ventana.cpp) ---

// The window "principal"; null before `iniciarShell` or when it failed.
HWND ventana();

// Passes a window event to the handler set with `alEventoVentana`.
void avisarEventoVentana(EventoVentana evento);

// The scale factor of the monitor holding the point (or the window), from its DPI.
double escalaEn(POINT punto);
double escalaDe(HWND ventana);

// The window reached a monitor of another DPI (WM_DPICHANGED) with the system's suggestion.
void alCambiarDpi(HWND ventana, unsigned dpi, const RECT& sugerido);

// --- the web view (vista_web.cpp) ---

// The window the page goes into. Nothing of the runtime is loaded yet: the web view is made
// for the first view shown (`conPaginaDibujada`) and let go after the window has stayed hidden
// a while (`alEsconderVentana`). Without a runtime the first view shows a native message that
// says so instead of an empty window; the tray and the worker carry on.
void iniciarVistaWeb(HWND ventana);

// Microsoft's loader to use instead of the WebView2Loader.dll beside the program (test
// programs); a path where there is none makes the layer look for the runtime itself.
void usarCargador(std::wstring ruta);

// Runs the window step once the page has drawn: at once when it has, else after the steps
// already waiting, making the web view first when there is none. Main thread.
void conPaginaDibujada(std::function<void(HWND)> paso);

// The window was hidden: the waiting steps are dropped, and the web view goes after a while
// unless the window is shown again. Main thread.
void alEsconderVentana();

// The page says it has drawn its first markup, with its fonts and pictures. Main thread.
void alDibujarPagina();

// Whether there is a web view now (made, or being made).
bool hayVistaWeb();

// Keeps the web view the size of the window's client area.
void ajustarVistaWeb(HWND ventana);

// Whether the page is drawn: it follows the window's being shown, hidden or minimised.
void mostrarVistaWeb(bool visible);

// Gives the keyboard focus to the page.
void enfocarVistaWeb();

// Posts a message to the page; dropped while there is no page. Main thread only.
void publicarEnPagina(std::wstring_view json);

// --- finding the runtime without Microsoft's loader (runtime_webview2.cpp) ---

// The registry's parts the search reads: the machine's (in its 32-bit and its 64-bit view), the
// user's, and the policies of each.
enum class RamaRegistro { maquina32, maquina64, usuario, politicaMaquina, politicaUsuario };

// Where the search reads from; the tests give it a made-up machine.
struct FuentesRuntime {
    std::function<std::optional<std::wstring>(RamaRegistro rama, const std::wstring& clave,
                                              const std::wstring& valor)>
        registro;
    std::function<std::optional<std::wstring>(const std::wstring& nombre)> entorno;
    std::function<bool(const std::wstring& ruta)> existe;
    std::wstring programa;         // the program's file name, as the policies name it
    std::wstring carpetaPrograma;  // where a relative override folder starts
    std::wstring programasX86;     // %ProgramFiles(x86)%
    std::wstring datosLocales;     // %LOCALAPPDATA%
};

// What the search found.
struct RuntimeHallado {
    std::optional<std::wstring> dll;  // the runtime's EmbeddedBrowserWebView.dll to load
    bool fijo = false;                // a fixed-version copy an override names
    bool solo32 = false;              // none found, but a runtime without its 64-bit part is
    std::wstring carpetaDatos;        // the user data folder an override names; empty: ours
    std::string motivo;               // without a DLL: why
};

// Searches as Microsoft's loader does: the overrides first (environment, else the policies),
// then the channels (stable, Beta, Dev, Canary; reversed by the channel preference), each per
// machine and then per user: the version folder its installer states, its folder and version,
// the usual folder and the version. A step counts only when its DLL is there.
RuntimeHallado buscarRuntime(const FuentesRuntime& fuentes);

// This machine's registry, environment and files.
FuentesRuntime fuentesDelSistema();

// Hands a warning line to the handler set with `alAvisoShell`, or keeps it until there is one.
void avisarShell(std::string linea);

}  // namespace lumbaro::plataforma::interno
