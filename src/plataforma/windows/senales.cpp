// Exit requests on Windows: a session that ends reaches every top-level window with
// WM_QUERYENDSESSION and WM_ENDSESSION (message-only windows hear no such broadcast, so a hidden
// top-level window of our own listens), and a console's Ctrl+C, Ctrl+Break, close, logoff and
// shutdown reach a console control handler on a thread of the system's. Either way the request
// is handed to the main thread with the event's name.
#include "plataforma/senales.hpp"

#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

std::mutex mutexSenales;
std::function<void(std::string)> manejador;  // guarded by mutexSenales
std::vector<std::string> pendientes;         // guarded by mutexSenales; before a handler is set
bool instaladas = false;                     // guarded by mutexSenales
bool terminando = false;                     // main thread only: inside WM_ENDSESSION

// Whether a handler took it (false: kept for the one to come).
bool pedir(std::string nombre) {
    std::lock_guard b(mutexSenales);
    if (!manejador) {
        pendientes.push_back(std::move(nombre));
        return false;
    }
    enHiloPrincipal([m = manejador, n = std::move(nombre)] { m(n); });
    return true;
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_QUERYENDSESSION) return TRUE;  // never holds the session up
    if (mensaje == WM_ENDSESSION) {
        // The process may be ended as soon as this returns: the ordered exit runs here, in a
        // loop of its own, until it asks the main loop to quit.
        if (w && !terminando && pedir("WM_ENDSESSION")) {
            terminando = true;
            MSG m;
            BOOL r;
            while ((r = ::GetMessageW(&m, nullptr, 0, 0)) > 0) {
                ::TranslateMessage(&m);
                ::DispatchMessageW(&m);
            }
            if (r == 0) ::PostQuitMessage(static_cast<int>(m.wParam));
            terminando = false;
        }
        return 0;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

const char* nombreControl(DWORD evento) {
    switch (evento) {
        case CTRL_C_EVENT:
            return "CTRL_C_EVENT";
        case CTRL_BREAK_EVENT:
            return "CTRL_BREAK_EVENT";
        case CTRL_CLOSE_EVENT:
            return "CTRL_CLOSE_EVENT";
        case CTRL_LOGOFF_EVENT:
            return "CTRL_LOGOFF_EVENT";
        case CTRL_SHUTDOWN_EVENT:
            return "CTRL_SHUTDOWN_EVENT";
        default:
            return nullptr;
    }
}

BOOL WINAPI alControl(DWORD evento) {
    const char* nombre = nombreControl(evento);
    if (!nombre) return FALSE;
    bool tomado = pedir(nombre);
    // After close, logoff and shutdown the system ends the process once this returns: wait
    // here instead, while the main thread takes the ordered exit and ends it.
    if (tomado && evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

void crearVentana() {
    const std::wstring clase = ancho(manifiesto::identificador) + L".sesion";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedimiento;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = clase.c_str();
    ::RegisterClassExW(&wc);
    // Top-level but never shown, and kept off the taskbar.
    ::CreateWindowExW(WS_EX_TOOLWINDOW, clase.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                      wc.hInstance, nullptr);
}

}  // namespace

// A console's control events before the handler exists end the process as they always did; the
// window that hears the session's end is made with the handler.
void retenerPedidosDeSalida() {}

void alPedidoDeSalida(std::function<void(std::string)> nuevo) {
    std::vector<std::string> guardadas;
    bool instalar = false;
    {
        std::lock_guard b(mutexSenales);
        manejador = std::move(nuevo);
        instalar = !instaladas;
        instaladas = true;
        if (manejador) guardadas.swap(pendientes);
        nuevo = manejador;
    }
    if (instalar) {
        // The window belongs to the calling thread: the main thread, early in `main`.
        crearVentana();
        ::SetConsoleCtrlHandler(alControl, TRUE);
    }
    for (auto& s : guardadas) nuevo(std::move(s));
}

}  // namespace lumbaro::plataforma
