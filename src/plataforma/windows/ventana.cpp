// Operations on the window "principal", carried out on the main thread whoever calls them.
// Sizes come in logical pixels and are scaled by the monitor the window is on (or is moved to).
#include "plataforma/ventana.hpp"

#include <shellscalingapi.h>
#include <windows.h>

#include <mutex>
#include <utility>

#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma {

namespace {

std::mutex mutexManejador;
std::function<void(EventoVentana)> manejadorVentana;  // guarded by mutexManejador

// Main thread only.
std::pair<int, int> tamanoLogico{manifiesto::ventana.ancho, manifiesto::ventana.alto};
bool moviendo = false;  // our own move is under way: its size is already the right one
HICON iconoGrande = nullptr, iconoChico = nullptr;

// Queued for the main thread; dropped when there is no window.
void conVentana(std::function<void(HWND)> operacion) {
    if (!interno::ventana()) return;
    interno::enPrincipal([operacion = std::move(operacion)] {
        if (HWND v = interno::ventana()) operacion(v);
    });
}

double escalaDeMonitor(HMONITOR monitor) {
    UINT x = 0, y = 0;
    if (!monitor || FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 1.0;
    return interno::escalaDeDpi(x);
}

Rect aRect(const RECT& r) {
    return Rect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

// Main thread: places the window with its top-left corner at the point, sized for the scale of
// the monitor holding that point.
void colocar(HWND v, int x, int y, double escala) {
    auto [ancho, alto] = tamanoLogico;
    moviendo = true;
    ::SetWindowPos(v, nullptr, x, y, interno::aFisico(ancho, escala),
                   interno::aFisico(alto, escala), SWP_NOZORDER | SWP_NOACTIVATE);
    moviendo = false;
}

HICON iconoDe(const Imagen& imagen, int lado) {
    // The picture the program's pixels give, stretched by the system to the size asked for.
    HICON origen = interno::crearHicon(imagen);
    if (!origen) return nullptr;
    HICON r = static_cast<HICON>(::CopyImage(origen, IMAGE_ICON, lado, lado, 0));
    ::DestroyIcon(origen);
    return r;
}

}  // namespace

namespace interno {

void avisarEventoVentana(EventoVentana evento) {
    std::function<void(EventoVentana)> m;
    {
        std::lock_guard b(mutexManejador);
        m = manejadorVentana;
    }
    if (m) m(evento);
}

double escalaEn(POINT punto) {
    return escalaDeMonitor(::MonitorFromPoint(punto, MONITOR_DEFAULTTONEAREST));
}

double escalaDe(HWND v) {
    return escalaDeMonitor(::MonitorFromWindow(v, MONITOR_DEFAULTTONEAREST));
}

void alCambiarDpi(HWND v, unsigned dpi, const RECT& sugerido) {
    // Our own moves size the window for the monitor already. When the user drags it to a
    // monitor of another scale, keep its logical size there.
    if (moviendo) return;
    colocar(v, sugerido.left, sugerido.top, escalaDeDpi(dpi));
}

}  // namespace interno

void ponerIconoVentana(const Imagen& imagen) {
    conVentana([imagen](HWND v) {
        // The executable's own icon, when it has one, was given to the window's class.
        if (::GetClassLongPtrW(v, GCLP_HICON)) return;
        HICON grande = iconoDe(imagen, ::GetSystemMetrics(SM_CXICON));
        HICON chico = iconoDe(imagen, ::GetSystemMetrics(SM_CXSMICON));
        if (grande) ::SendMessageW(v, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(grande));
        if (chico) ::SendMessageW(v, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(chico));
        if (grande && iconoGrande)
            ::DestroyIcon(std::exchange(iconoGrande, grande));
        else if (grande)
            iconoGrande = grande;
        if (chico && iconoChico)
            ::DestroyIcon(std::exchange(iconoChico, chico));
        else if (chico)
            iconoChico = chico;
    });
}

bool existeVentana() {
    return interno::ventana() != nullptr;
}

void ponerTamanoVentana(int ancho, int alto) {
    if (ancho <= 0 || alto <= 0) return;
    conVentana([ancho, alto](HWND v) {
        tamanoLogico = {ancho, alto};
        double s = interno::escalaDe(v);
        ::SetWindowPos(v, nullptr, 0, 0, interno::aFisico(ancho, s), interno::aFisico(alto, s),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void centrarVentana() {
    conVentana([](HWND v) {
        HMONITOR monitor = ::MonitorFromWindow(v, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(monitor, &info)) return;
        double s = escalaDeMonitor(monitor);
        // The size asked for last, at this monitor's scale.
        auto [x, y] =
            interno::centrarEn(aRect(info.rcWork), interno::aFisico(tamanoLogico.first, s),
                               interno::aFisico(tamanoLogico.second, s));
        colocar(v, x, y, s);
    });
}

void moverVentana(int xFisico, int yFisico) {
    conVentana([xFisico, yFisico](HWND v) {
        colocar(v, xFisico, yFisico, interno::escalaEn(POINT{xFisico, yFisico}));
    });
}

// The window appears at once, at the click, while the system still lets it take the
// foreground: with its page when that has drawn, else with the still outline it paints itself
// (its web view, made now, covers it once the runtime has started).
void mostrarVentana() {
    conVentana([](HWND v) {
        ::ShowWindow(v, SW_SHOW);
        ::UpdateWindow(v);
        // The keys go to the page once it has drawn, if the window still has them.
        interno::conPaginaDibujada([](HWND w) {
            if (::GetForegroundWindow() == w) interno::enfocarVistaWeb();
        });
    });
}

void desminimizarVentana() {
    conVentana([](HWND v) {
        if (::IsIconic(v)) ::ShowWindow(v, SW_RESTORE);
    });
}

void enfocarVentana() {
    conVentana([](HWND v) {
        ::SetForegroundWindow(v);
        interno::enfocarVistaWeb();
    });
}

void esconderVentana() {
    conVentana([](HWND v) {
        ::ShowWindow(v, SW_HIDE);
        interno::alEsconderVentana();
    });
}

void minimizarVentana() {
    conVentana([](HWND v) { ::ShowWindow(v, SW_MINIMIZE); });
}

bool ventanaVisible() {
    if (!interno::ventana()) return false;
    return interno::consultar([] {
        HWND v = interno::ventana();
        return v && ::IsWindowVisible(v);
    });
}

std::vector<Monitor> monitores() {
    std::vector<Monitor> r;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM datos) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
            reinterpret_cast<std::vector<Monitor>*>(datos)->push_back(
                {.area = aRect(info.rcMonitor),
                 .areaTrabajo = aRect(info.rcWork),
                 .escala = escalaDeMonitor(monitor),
                 .principal = (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&r));
    return r;
}

void alEventoVentana(std::function<void(EventoVentana)> manejador) {
    std::lock_guard b(mutexManejador);
    manejadorVentana = std::move(manejador);
}

}  // namespace lumbaro::plataforma
