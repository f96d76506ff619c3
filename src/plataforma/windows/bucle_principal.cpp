// The message loop and the queue of work for the thread that runs it.
#include "plataforma/windows/bucle_principal.hpp"

#include <windows.h>

#include <deque>
#include <mutex>
#include <optional>

#include "plataforma/aplicacion.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr UINT avisoTareas = WM_APP + 1;
constexpr const wchar_t* claseCola = L"LumbaroCola";

// Static initialisers run on the process's first thread, before `main`.
const DWORD hiloInicial = ::GetCurrentThreadId();

struct Bucle {
    std::mutex mutex;  // guards every field
    std::deque<std::function<void()>> tareas;
    HWND ventana = nullptr;  // message-only window of the main thread
    DWORD hilo = 0;          // the main thread, once taken
    bool avisado = false;    // a wake-up message is on its way
    std::optional<int> salida;
    HANDLE evento = nullptr;  // waited for beside the messages
    std::function<void()> alEvento;
};

Bucle& principal() {
    static Bucle b;
    return b;
}

void correrTareas() {
    for (;;) {
        std::deque<std::function<void()>> lote;
        {
            std::lock_guard b(principal().mutex);
            principal().avisado = false;
            lote.swap(principal().tareas);
        }
        if (lote.empty()) return;
        for (auto& tarea : lote) tarea();
    }
}

LRESULT CALLBACK procesarCola(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == avisoTareas) {
        correrTareas();
        return 0;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

// Under the lock: posts one wake-up when there is work and a window to wake.
void avisar(Bucle& b) {
    if (b.ventana && !b.avisado && !b.tareas.empty())
        b.avisado = ::PostMessageW(b.ventana, avisoTareas, 0, 0) != 0;
}

}  // namespace

namespace interno {

void tomarHiloPrincipal() {
    {
        std::lock_guard b(principal().mutex);
        if (principal().ventana) return;
    }
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof clase;
    clase.lpfnWndProc = procesarCola;
    clase.hInstance = ::GetModuleHandleW(nullptr);
    clase.lpszClassName = claseCola;
    ::RegisterClassExW(&clase);  // fails harmlessly when already registered
    HWND ventana = ::CreateWindowExW(0, claseCola, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     clase.hInstance, nullptr);
    std::lock_guard b(principal().mutex);
    principal().ventana = ventana;
    principal().hilo = ::GetCurrentThreadId();
    avisar(principal());
}

bool enHiloDeShell() {
    std::lock_guard b(principal().mutex);
    return ::GetCurrentThreadId() == (principal().hilo ? principal().hilo : hiloInicial);
}

void enPrincipal(std::function<void()> tarea) {
    if (enHiloDeShell()) {
        tarea();
        return;
    }
    enHiloPrincipal(std::move(tarea));
}

void vigilarEvento(HANDLE evento, std::function<void()> alSenal) {
    std::lock_guard b(principal().mutex);
    principal().evento = evento;
    principal().alEvento = std::move(alSenal);
}

}  // namespace interno

namespace {

// Until WM_QUIT: the messages, sent ones included, and the watched event.
void bombear() {
    for (;;) {
        HANDLE evento = nullptr;
        std::function<void()> alEvento;
        {
            std::lock_guard b(principal().mutex);
            evento = principal().evento;
            alEvento = principal().alEvento;
        }
        const DWORD n = evento ? 1 : 0;
        // Input already seen by a peek that left it queued wakes the wait too.
        DWORD r =
            ::MsgWaitForMultipleObjectsEx(n, &evento, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (n && r == WAIT_OBJECT_0) {
            if (alEvento) alEvento();
            continue;
        }
        if (r == WAIT_FAILED) {
            if (!n) return;
            // An event that cannot be waited for is let go; the messages go on.
            std::lock_guard b(principal().mutex);
            if (principal().evento == evento) principal().evento = nullptr;
            continue;
        }
        MSG mensaje;
        while (::PeekMessageW(&mensaje, nullptr, 0, 0, PM_REMOVE)) {
            if (mensaje.message == WM_QUIT) return;
            ::TranslateMessage(&mensaje);
            ::DispatchMessageW(&mensaje);
        }
    }
}

}  // namespace

int ejecutarShell() {
    interno::tomarHiloPrincipal();
    bool pedida = false;
    {
        std::lock_guard b(principal().mutex);
        pedida = principal().salida.has_value();
    }
    if (!pedida) bombear();
    // The process ends next: no icon may stay behind in the notification area.
    interno::quitarBandeja();
    std::lock_guard b(principal().mutex);
    return principal().salida.value_or(0);
}

void pedirSalida(int estado) {
    {
        std::lock_guard b(principal().mutex);
        principal().salida = estado;
    }
    // Queued, so a request made before the loop runs still ends it.
    enHiloPrincipal([] { ::PostQuitMessage(0); });
}

void enHiloPrincipal(std::function<void()> tarea) {
    std::lock_guard b(principal().mutex);
    principal().tareas.push_back(std::move(tarea));
    avisar(principal());
}

}  // namespace lumbaro::plataforma
