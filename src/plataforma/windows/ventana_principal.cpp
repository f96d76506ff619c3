// Building the window "principal": a frameless popup with the page's background colour and a
// drop shadow, hidden until the program shows a view; the page is hosted in it by the web view,
// and until that is there the window paints a still outline of the view.
#include <shellscalingapi.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "plataforma/aplicacion.hpp"
#include "plataforma/boceto.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr const wchar_t* claseVentana = L"LumbaroPrincipal";

// Set once on the main thread; read from any thread.
std::atomic<HWND> ventanaPrincipal{nullptr};

// Per-monitor scaling, so that every size and position the layer handles is in physical
// pixels. Looked up at run time, newest first: older systems lack the newer calls.
void ponerConcienciaDpi() {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    using PonerContexto = BOOL(WINAPI*)(HANDLE);
    auto ponerContexto = reinterpret_cast<PonerContexto>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then _PER_MONITOR_AWARE.
    for (INT_PTR contexto : {-4, -3})
        if (ponerContexto && ponerContexto(reinterpret_cast<HANDLE>(contexto))) return;
    if (SUCCEEDED(::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE))) return;
    ::SetProcessDPIAware();
}

COLORREF colorDe(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// The still outline of the view, at the window's scale, over the class's background; the web
// view covers it once it is there.
void pintarBoceto(HWND ventana) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(ventana, &ps);
    RECT cliente{};
    ::GetClientRect(ventana, &cliente);
    const double s = interno::escalaDe(ventana);
    const auto l = [s](int logico) { return interno::aFisico(logico, s); };
    // The outline is laid out in logical pixels, like the page.
    const int ancho = int(std::lround((cliente.right - cliente.left) / s));
    const int alto = int(std::lround((cliente.bottom - cliente.top) / s));
    HBRUSH pincel = ::CreateSolidBrush(colorDe(bocetoRgb));
    for (const Rect& r : bocetoVista(ancho, alto)) {
        if (r.ancho <= 0 || r.alto <= 0) continue;
        HRGN region = ::CreateRoundRectRgn(l(r.x), l(r.y), l(r.x + r.ancho) + 1,
                                           l(r.y + r.alto) + 1, l(12), l(12));
        ::FillRgn(dc, region, pincel);
        ::DeleteObject(region);
    }
    ::DeleteObject(pincel);
    ::EndPaint(ventana, &ps);
}

LRESULT CALLBACK procesarVentana(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    switch (mensaje) {
        case WM_PAINT:
            pintarBoceto(ventana);
            return 0;
        case WM_CLOSE:
            // The window is never destroyed: the handler hides it.
            interno::avisarEventoVentana(EventoVentana::cierrePedido);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(w) == WA_INACTIVE) interno::avisarEventoVentana(EventoVentana::focoPerdido);
            break;
        case WM_SHOWWINDOW:
            // A hidden page costs nothing to draw; shown again, it is drawn anew.
            interno::mostrarVistaWeb(w != FALSE);
            break;
        case WM_SIZE:
            if (w == SIZE_MINIMIZED)
                interno::mostrarVistaWeb(false);
            else if (w == SIZE_RESTORED)
                interno::mostrarVistaWeb(::IsWindowVisible(ventana));
            interno::ajustarVistaWeb(ventana);
            break;
        case WM_MOVE:
            interno::ajustarVistaWeb(ventana);
            break;
        case WM_KEYDOWN:
            // The keys reach this window only while no web view holds the focus: the outline
            // stands in for the page and Escape does what the page's would.
            if (w == VK_ESCAPE) {
                interno::avisarEventoVentana(EventoVentana::escapePulsado);
                return 0;
            }
            break;
        case WM_SETFOCUS:
            interno::enfocarVistaWeb();  // the keys go to the page
            break;
        case WM_DPICHANGED:
            interno::alCambiarDpi(ventana, HIWORD(w), *reinterpret_cast<const RECT*>(l));
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

HWND crearVentana() {
    const auto& d = manifiesto::ventana;
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.style = CS_DROPSHADOW;
    clase.lpfnWndProc = procesarVentana;
    clase.hInstance = ::GetModuleHandleW(nullptr);
    clase.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    clase.hbrBackground = ::CreateSolidBrush(colorDe(d.fondoRgb));
    clase.lpszClassName = claseVentana;
    // The program's icon, when the executable carries one (the system's application-icon id).
    clase.hIcon = ::LoadIconW(clase.hInstance, MAKEINTRESOURCEW(32512));
    clase.hIconSm = static_cast<HICON>(::LoadImageW(clase.hInstance, MAKEINTRESOURCEW(32512),
                                                    IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                    ::GetSystemMetrics(SM_CYSMICON), 0));
    if (!::RegisterClassExW(&clase) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;

    // No frame or title bar: the page draws its own. A popup with a system menu and a
    // minimise box still minimises and closes from the taskbar; the app-window style keeps it
    // on the taskbar; it is not resizable and cannot be maximised.
    DWORD estilo = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD estiloExt = d.enBarraDeTareas ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    std::wstring titulo = interno::aUtf16(d.titulo);
    HWND ventana = ::CreateWindowExW(estiloExt, claseVentana, titulo.c_str(), estilo, CW_USEDEFAULT,
                                     CW_USEDEFAULT, d.ancho, d.alto, nullptr, nullptr,
                                     clase.hInstance, nullptr);
    return ventana;
}

}  // namespace

namespace interno {

HWND ventana() {
    return ventanaPrincipal.load();
}

}  // namespace interno

// Windows has no display connection to lose: the session's end arrives as WM_ENDSESSION.
void alPerderLaPantalla(std::function<void()>) {}

std::expected<void, std::string> iniciarShell() {
    if (ventanaPrincipal.load()) return {};
    interno::tomarHiloPrincipal();
    ponerConcienciaDpi();
    HWND ventana = crearVentana();
    if (!ventana)
        return std::unexpected("no pude crear la ventana: error " +
                               std::to_string(::GetLastError()));
    ventanaPrincipal = ventana;
    // Sized and centred at the definition's size, still hidden.
    ponerTamanoVentana(manifiesto::ventana.ancho, manifiesto::ventana.alto);
    if (manifiesto::ventana.centrada) centrarVentana();
    interno::iniciarVistaWeb(ventana);
    return {};
}

}  // namespace lumbaro::plataforma
