// Exit requests on Windows: a session that ends reaches every top-level window with
// WM_QUERYENDSESSION and WM_ENDSESSION (message-only windows hear no such broadcast, so a hidden
// top-level window of our own listens), and a console's Ctrl+C, Ctrl+Break, close, logoff and
// shutdown reach a console control handler on a thread of the system's. Either way the request
// is handed to the main thread with the event's name.
#include "plataforma/senales.hpp"

#include <windows.h>

#include <mutex>
#include <utility>

#include "plataforma/aplicacion.hpp"
#include "plataforma/buzon.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/shell.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

// Windows counts a program that takes about 5 s as blocking the shutdown: the ordered exit
// gets this long, and then the process ends, its worker's job with it.
constexpr ULONGLONG plazoFinDeSesionMs = 2000;

// Each request goes on to the main thread through the handler set there.
Buzon<std::string> pedidos;
std::once_flag instaladas;
bool terminando = false;  // main thread only: inside WM_ENDSESSION

// Whether a handler took it (false: kept for the one to come).
bool pedir(std::string nombre) {
    return entregar(pedidos, std::move(nombre));
}

// Runs the main thread's messages until the exit asks the loop to quit (posted again, for the
// main loop) or the time is up; whether it quit.
bool esperarSalida(ULONGLONG plazoMs) {
    const ULONGLONG fin = ::GetTickCount64() + plazoMs;
    for (;;) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(m.wParam));
                return true;
            }
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        const ULONGLONG ahora = ::GetTickCount64();
        if (ahora >= fin) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(fin - ahora),
                                    QS_ALLINPUT);
    }
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_QUERYENDSESSION) return TRUE;  // never holds the session up
    if (mensaje == WM_ENDSESSION) {
        // The process may be ended as soon as this returns: the ordered exit runs here, in a
        // loop of its own, until it asks the main loop to quit or its time is up.
        if (w && !terminando && pedir("WM_ENDSESSION")) {
            terminando = true;
            const bool salio = esperarSalida(plazoFinDeSesionMs);
            interno::quitarBandeja();
            if (!salio) {
                // The worker had its "parar" and its time: closing the job ends it.
                ::ExitProcess(0);
            }
            terminando = false;
        } else if (w) {
            interno::quitarBandeja();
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
    std::call_once(instaladas, [] {
        // The window belongs to the calling thread: the main thread, early in `main`.
        crearVentana();
        ::SetConsoleCtrlHandler(alControl, TRUE);
    });
    if (!nuevo) {
        escuchar<std::string>(pedidos, nullptr);
        return;
    }
    escuchar<std::string>(pedidos, [m = std::move(nuevo)](std::string nombre) {
        enHiloPrincipal([m, n = std::move(nombre)] { m(n); });
    });
}

}  // namespace lumbaro::plataforma
