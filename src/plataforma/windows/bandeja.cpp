// The tray icon through Shell_NotifyIconW, in the version-4 behaviour: the shell reports each
// event with the point it happened at. At logon Explorer may not be ready, or may time out
// while it adds the icon: the icon is then kept here and added again on a timer and when the
// taskbar announces itself.
//
// The icon is a click away from the keyboard too: the shell reports a select (NIN_SELECT, after
// the button's release) or a keyboard select (NIN_KEYSELECT: Space, or Enter, which sends it
// twice); a menu closed with Esc gives the focus back to the notification area. The picture is
// the drawing's size for the small-icon size at the current DPI, made again when the DPI
// changes and when the taskbar comes back.
//
// Threads: the icon's hidden window belongs to the main thread, which receives the icon's
// events and opens the menu. Picture, tooltip and menu are plain values behind `mutex`; a
// change from any thread stores the value and hands it to the shell (Shell_NotifyIconW may be
// called from any thread). The menu is built from the stored entries each time it opens.
#include "plataforma/bandeja.hpp"

#include <windows.h>

#include <shellapi.h>
#include <windowsx.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "plataforma/windows/bucle_principal.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr UINT uidIcono = 1;
constexpr const wchar_t* claseBandeja = L"LumbaroBandeja";
constexpr std::size_t largoTooltip = 127;  // szTip holds 128 units with the terminator
constexpr UINT_PTR relojReintento = 1;
constexpr UINT msReintento = 2000;

struct Icono {
    std::string id;
    HWND ventana = nullptr;  // main thread's; fixed while the icon exists
    HICON hicon = nullptr;
    Dibujo imagen;
    int lado = 0;  // the size hicon was made at
    std::wstring tooltip;
    std::vector<EntradaMenu> menu;
    ManejadoresBandeja manejadores;
    bool enShell = false;               // the shell holds it
    bool avisado = false;               // its absence was logged
    ULONGLONG ultimoSelectTeclado = 0;  // main thread only
};

std::mutex mutex;
Icono* icono = nullptr;  // guarded by `mutex`; created and destroyed on the main thread

std::atomic<interno::Notificador> notificador{::Shell_NotifyIconW};

BOOL notificar(DWORD mensaje, NOTIFYICONDATAW* datos) {
    return notificador.load()(mensaje, datos);
}

// The message Explorer broadcasts when its taskbar comes back (after a restart of Explorer).
UINT mensajeBarraCreada() {
    static const UINT m = ::RegisterWindowMessageW(L"TaskbarCreated");
    return m;
}

}  // namespace

namespace interno {

int ladoIconoBandeja(UINT dpi) {
    const int lado = dpi ? ::GetSystemMetricsForDpi(SM_CXSMICON, dpi) : 0;
    return lado > 0 ? lado : ::GetSystemMetrics(SM_CXSMICON);
}

int ladoIconoBandeja() {
    // The taskbar that holds the icon is on the primary monitor; the program is aware of each
    // monitor's DPI, so the system metric alone would be the one of the start.
    HMONITOR primario = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpiX = 0, dpiY = 0;
    using Dpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto deMonitor = reinterpret_cast<Dpi>(reinterpret_cast<void*>(
        ::GetProcAddress(::LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor")));
    if (!deMonitor || FAILED(deMonitor(primario, 0, &dpiX, &dpiY)) || dpiX == 0)
        dpiX = ::GetDpiForSystem();
    return ladoIconoBandeja(dpiX);
}

HICON crearHicon(const Imagen& imagen) {
    auto bgra = interno::bgraDeRgba(imagen);
    if (bgra.empty()) return nullptr;
    BITMAPV5HEADER cabecera{};
    cabecera.bV5Size = sizeof cabecera;
    cabecera.bV5Width = imagen.ancho;
    cabecera.bV5Height = -imagen.alto;  // top-down rows
    cabecera.bV5Planes = 1;
    cabecera.bV5BitCount = 32;
    cabecera.bV5Compression = BI_BITFIELDS;
    cabecera.bV5RedMask = 0x00FF0000;
    cabecera.bV5GreenMask = 0x0000FF00;
    cabecera.bV5BlueMask = 0x000000FF;
    cabecera.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&cabecera), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    ::ReleaseDC(nullptr, dc);
    if (!color || !bits) {
        if (color) ::DeleteObject(color);
        return nullptr;
    }
    std::copy(bgra.begin(), bgra.end(), static_cast<std::uint8_t*>(bits));
    // The mask is unused where the colour bitmap has alpha, but must exist, and all clear:
    // a set bit would let the screen show through. Rows are whole 16-bit words.
    std::vector<std::uint8_t> ceros(static_cast<std::size_t>((imagen.ancho + 15) / 16 * 2) *
                                    static_cast<std::size_t>(imagen.alto));
    HBITMAP mascara = ::CreateBitmap(imagen.ancho, imagen.alto, 1, 1, ceros.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mascara;
    HICON r = mascara ? ::CreateIconIndirect(&info) : nullptr;
    ::DeleteObject(color);
    if (mascara) ::DeleteObject(mascara);
    return r;
}

}  // namespace interno

namespace {

NOTIFYICONDATAW datos(HWND ventana) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = ventana;
    d.uID = uidIcono;
    return d;
}

void copiarTooltip(NOTIFYICONDATAW& d, const std::wstring& texto) {
    std::wstring t = interno::recortarUtf16(texto, largoTooltip);
    std::copy(t.begin(), t.end(), d.szTip);
    d.szTip[t.size()] = L'\0';
}

// Adds the icon to the notification area and asks for the version-4 events. A refused add may
// be a timeout after which the shell added it all the same: a change it accepts says so.
bool anadir(HWND ventana, HICON hicon, const std::wstring& tooltip) {
    NOTIFYICONDATAW d = datos(ventana);
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    d.uCallbackMessage = interno::mensajeIconoBandeja;
    d.hIcon = hicon;
    copiarTooltip(d, tooltip);
    if (!notificar(NIM_ADD, &d) && !notificar(NIM_MODIFY, &d)) return false;
    d.uVersion = NOTIFYICON_VERSION_4;
    notificar(NIM_SETVERSION, &d);
    return true;
}

// Main thread, under the lock: puts the icon in the shell if it is not there; until it is,
// a timer tries again. The first failure of the icon's life is logged.
void asegurarEnShell(Icono& i) {
    i.enShell = anadir(i.ventana, i.hicon, i.tooltip);
    if (i.enShell) {
        ::KillTimer(i.ventana, relojReintento);
        return;
    }
    ::SetTimer(i.ventana, relojReintento, msReintento, nullptr);
    if (!i.avisado) {
        i.avisado = true;
        interno::avisarShell("no pude poner el ícono en la bandeja: lo vuelvo a intentar");
    }
}

// Under the lock: the shell gets the new picture; the old one is let go (the shell keeps its
// own copy).
bool cambiarHicon(Icono& i, HICON nuevo) {
    HICON viejo = std::exchange(i.hicon, nuevo);
    NOTIFYICONDATAW d = datos(i.ventana);
    copiarTooltip(d, i.tooltip);
    // A change that leaves the tooltip out would lose it.
    d.uFlags = NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    d.hIcon = nuevo;
    bool ok = notificar(NIM_MODIFY, &d) != 0;
    if (viejo) ::DestroyIcon(viejo);
    return ok;
}

// Main thread, under the lock: the picture made again for the icon size, when it changed.
void seguirDpi(Icono& i, int lado) {
    if (lado == i.lado) return;
    const Imagen* elegida = i.imagen.paraLado(lado);
    HICON nuevo = elegida ? interno::crearHicon(*elegida) : nullptr;
    if (!nuevo) return;
    i.lado = lado;
    if (i.enShell)
        cambiarHicon(i, nuevo);
    else
        ::DestroyIcon(std::exchange(i.hicon, nuevo));
}

// Whether the menu's modal loop saw Esc (the menu's own thread only).
thread_local bool escEnMenu = false;

LRESULT CALLBACK filtroMenu(int codigo, WPARAM w, LPARAM l) {
    if (codigo == MSGF_MENU) {
        const MSG* m = reinterpret_cast<const MSG*>(l);
        if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) escEnMenu = true;
    }
    return ::CallNextHookEx(nullptr, codigo, w, l);
}

// Main thread: opens the menu at the point and passes the choice on.
void abrirMenu(HWND ventana, int x, int y) {
    std::vector<EntradaMenu> entradas;
    {
        std::lock_guard b(mutex);
        if (!icono) return;
        entradas = icono->menu;
    }
    HMENU menu = interno::construirMenu(entradas);
    if (!menu) return;
    // Without the foreground the menu would not close when the user clicks elsewhere.
    ::SetForegroundWindow(ventana);
    UINT alinear = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    escEnMenu = false;
    HHOOK filtro = ::SetWindowsHookExW(WH_MSGFILTER, filtroMenu, nullptr, ::GetCurrentThreadId());
    UINT elegido = static_cast<UINT>(::TrackPopupMenuEx(
        menu, alinear | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y,
        ventana, nullptr));
    if (filtro) ::UnhookWindowsHookEx(filtro);
    ::PostMessageW(ventana, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    auto id = interno::idElegido(entradas, elegido);
    if (!id) {
        // Cancelled from the keyboard: the keyboard's place is the notification area again.
        if (elegido == 0 && escEnMenu) {
            NOTIFYICONDATAW d = datos(ventana);
            notificar(NIM_SETFOCUS, &d);
        }
        return;
    }
    std::function<void(std::string)> alElegir;
    {
        std::lock_guard b(mutex);
        if (icono) alElegir = icono->manejadores.alElegir;
    }
    if (alElegir) alElegir(*id);
}

// Main thread: the icon selected, by a left click or from the keyboard.
void clicIzquierdo(HWND ventana, int x, int y, bool desdeTeclado) {
    std::function<void(RectIcono)> alClic;
    {
        std::lock_guard b(mutex);
        if (!icono) return;
        alClic = icono->manejadores.alClicIzquierdo;
    }
    if (!alClic) return;
    NOTIFYICONIDENTIFIER cual{};
    cual.cbSize = sizeof cual;
    cual.hWnd = ventana;
    cual.uID = uidIcono;
    RECT r{};
    // Not every shell reports the rectangle; the point of the click then stands for the icon.
    RectIcono rect;
    if (SUCCEEDED(::Shell_NotifyIconGetRect(&cual, &r)) && r.right > r.left && r.bottom > r.top)
        rect = RectIcono{double(r.left), double(r.top), double(r.right - r.left),
                         double(r.bottom - r.top)};
    else
        rect = interno::rectDeAncla(x, y, ::GetSystemMetrics(SM_CXSMICON),
                                    ::GetSystemMetrics(SM_CYSMICON));
    rect.desdeTeclado = desdeTeclado;
    alClic(rect);
}

LRESULT CALLBACK procesarBandeja(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == interno::mensajeIconoBandeja) {
        const int x = GET_X_LPARAM(w), y = GET_Y_LPARAM(w);
        switch (LOWORD(l)) {
            case NIN_SELECT:
            case NIN_KEYSELECT: {
                // Enter sends a second select right after the first: one select it is.
                const ULONGLONG ahora = ::GetTickCount64();
                ULONGLONG antes = 0;
                {
                    std::lock_guard b(mutex);
                    if (!icono) break;
                    antes = icono->ultimoSelectTeclado;
                    if (LOWORD(l) == NIN_KEYSELECT) icono->ultimoSelectTeclado = ahora;
                }
                if (antes == 0 || ahora - antes >= interno::msSelectRepetido)
                    clicIzquierdo(ventana, x, y, LOWORD(l) == NIN_KEYSELECT);
                break;
            }
            case WM_CONTEXTMENU:
                abrirMenu(ventana, x, y);
                break;
            default:
                break;  // the button's own messages (a select follows), double clicks, hovering
        }
        return 0;
    }
    if (mensaje == mensajeBarraCreada() && mensajeBarraCreada() != 0) {
        // Explorer (re)started and knows no icon of ours: put it back.
        // Under the lock, so a picture change cannot destroy the icon handle meanwhile.
        // The DPI may have changed with it (a new session, another primary monitor).
        std::lock_guard b(mutex);
        if (icono) {
            seguirDpi(*icono, interno::ladoIconoBandeja());
            asegurarEnShell(*icono);
        }
        return 0;
    }
    if (mensaje == WM_DPICHANGED || mensaje == WM_DISPLAYCHANGE) {
        // The window sits at the primary monitor's origin: the DPI a change brings is that
        // monitor's, the one the taskbar draws at.
        const int lado = mensaje == WM_DPICHANGED ? interno::ladoIconoBandeja(LOWORD(w))
                                                  : interno::ladoIconoBandeja();
        std::lock_guard b(mutex);
        if (icono) seguirDpi(*icono, lado);
        return 0;
    }
    if (mensaje == WM_TIMER && w == relojReintento) {
        std::lock_guard b(mutex);
        if (icono && !icono->enShell)
            asegurarEnShell(*icono);
        else
            ::KillTimer(ventana, relojReintento);
        return 0;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

// Main thread only.
std::expected<void, std::string> crear(std::string_view id, const Dibujo& imagen,
                                       std::string_view tooltip,
                                       const std::vector<EntradaMenu>& menu,
                                       ManejadoresBandeja manejadores) {
    {
        std::lock_guard b(mutex);
        if (icono) return std::unexpected("la bandeja ya tiene su ícono");
    }
    const int lado = interno::ladoIconoBandeja();
    const Imagen* elegida = imagen.paraLado(lado);
    HICON hicon = elegida ? interno::crearHicon(*elegida) : nullptr;
    if (!hicon) return std::unexpected("no pude armar la imagen del ícono");
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.lpfnWndProc = procesarBandeja;
    clase.hInstance = ::GetModuleHandleW(nullptr);
    clase.lpszClassName = claseBandeja;
    ::RegisterClassExW(&clase);
    mensajeBarraCreada();
    // A hidden top-level window: it must be able to take the foreground for the menu and to
    // hear the taskbar's broadcast, which a message-only window cannot.
    HWND ventana = ::CreateWindowExW(WS_EX_TOOLWINDOW, claseBandeja, L"Lumbaro", WS_POPUP, 0, 0, 0,
                                     0, nullptr, nullptr, clase.hInstance, nullptr);
    if (!ventana) {
        ::DestroyIcon(hicon);
        return std::unexpected("no pude crear la ventana de la bandeja: error " +
                               std::to_string(::GetLastError()));
    }
    auto nuevo = new Icono{
        std::string(id),       ventana, hicon, imagen, lado, interno::aUtf16(tooltip), menu,
        std::move(manejadores)};
    // Without a notification area yet the program still runs: the icon comes when it does.
    std::lock_guard b(mutex);
    icono = nuevo;
    asegurarEnShell(*nuevo);
    return {};
}

// Main thread only.
void quitar(std::string_view id) {
    Icono* i = nullptr;
    {
        std::lock_guard b(mutex);
        if (!icono || icono->id != id) return;
        i = std::exchange(icono, nullptr);
    }
    NOTIFYICONDATAW d = datos(i->ventana);
    notificar(NIM_DELETE, &d);
    ::DestroyWindow(i->ventana);
    if (i->hicon) ::DestroyIcon(i->hicon);
    delete i;
}

}  // namespace

namespace interno {

HMENU construirMenu(const std::vector<EntradaMenu>& entradas) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return nullptr;
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        const EntradaMenu& e = entradas[i];
        if (e.separador) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::wstring texto = etiquetaMenu(e.texto);
        ::AppendMenuW(menu, MF_STRING | (e.habilitada ? MF_ENABLED : MF_GRAYED),
                      static_cast<UINT_PTR>(i + 1), texto.c_str());
    }
    return menu;
}

std::optional<std::string> idElegido(const std::vector<EntradaMenu>& entradas, UINT comando) {
    if (comando == 0 || comando > entradas.size()) return std::nullopt;
    const EntradaMenu& e = entradas[comando - 1];
    if (e.separador || !e.habilitada || e.id.empty()) return std::nullopt;
    return e.id;
}

HWND ventanaBandeja() {
    std::lock_guard b(mutex);
    return icono ? icono->ventana : nullptr;
}

void usarNotificador(Notificador n) {
    notificador = n ? n : ::Shell_NotifyIconW;
}

void quitarBandeja() {
    std::string id;
    {
        std::lock_guard b(mutex);
        if (!icono) return;
        id = icono->id;
    }
    quitarIcono(id);
}

}  // namespace interno

std::expected<void, std::string> crearIcono(std::string_view id, const Dibujo& imagen,
                                            std::string_view tooltip,
                                            const std::vector<EntradaMenu>& menu,
                                            ManejadoresBandeja manejadores) {
    return interno::consultar(
        [&] { return crear(id, imagen, tooltip, menu, std::move(manejadores)); });
}

bool existeIcono(std::string_view id) {
    std::lock_guard b(mutex);
    return icono && icono->id == id;
}

std::vector<int> tamanosIcono() {
    // The small-icon size at each scale Windows offers, 100 % to 400 %.
    return {16, 20, 24, 28, 32, 36, 40, 48, 56, 64};
}

bool ponerTooltip(std::string_view id, std::string_view texto) {
    NOTIFYICONDATAW d{};
    {
        std::lock_guard b(mutex);
        if (!icono || icono->id != id) return false;
        icono->tooltip = interno::aUtf16(texto);
        d = datos(icono->ventana);
        copiarTooltip(d, icono->tooltip);
    }
    d.uFlags = NIF_TIP | NIF_SHOWTIP;
    return notificar(NIM_MODIFY, &d) != 0;
}

bool ponerImagen(std::string_view id, const Dibujo& imagen) {
    std::lock_guard b(mutex);
    if (!icono || icono->id != id) return false;
    const Imagen* elegida = imagen.paraLado(icono->lado);
    HICON nuevo = elegida ? interno::crearHicon(*elegida) : nullptr;
    if (!nuevo) return false;
    icono->imagen = imagen;
    return cambiarHicon(*icono, nuevo);
}

bool ponerMenu(std::string_view id, const std::vector<EntradaMenu>& menu) {
    std::lock_guard b(mutex);
    if (!icono || icono->id != id) return false;
    icono->menu = menu;
    return true;
}

void quitarIcono(std::string_view id) {
    interno::consultar([&] { quitar(id); });
}

}  // namespace lumbaro::plataforma
