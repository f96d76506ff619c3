// One instance per user session: a named mutex marks the running instance, which keeps a
// message-only window on a thread of its own; a later launch finds that window and hands over
// its working directory and arguments with WM_COPYDATA. A named event is the way out when the
// window cannot be reached: a later "--salir" signals it and the running instance quits all
// the same.
#include "plataforma/instancia.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "plataforma/aplicacion.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/instancia_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr ULONG_PTR marcaMensaje = 0x4C554D42;  // tells our WM_COPYDATA from any other
constexpr auto plazoConexion = std::chrono::seconds(3);
constexpr UINT plazoRespuestaMs = 5000;

using Manejador = std::function<void(std::vector<std::string>, std::string)>;

struct Llegada {
    std::vector<std::string> argumentos;
    std::string directorio;
};

std::mutex mutexInstancia;
Manejador manejador;              // guarded by mutexInstancia
std::vector<Llegada> pendientes;  // guarded by mutexInstancia; before a handler is set

std::wstring nombreObjeto(std::wstring_view sufijo) {
    return L"Local\\" + ancho(manifiesto::identificador) + std::wstring(sufijo);
}

std::wstring claseVentana() {
    return ancho(manifiesto::identificador) + L".instancia";
}

void entregar(Llegada llegada) {
    std::lock_guard b(mutexInstancia);
    if (!manejador) {
        pendientes.push_back(std::move(llegada));
        return;
    }
    enHiloPrincipal([m = manejador, l = std::move(llegada)]() mutable {
        m(std::move(l.argumentos), std::move(l.directorio));
    });
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_COPYDATA) {
        const auto* datos = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (!datos || datos->dwData != marcaMensaje) return FALSE;
        auto partes =
            partirMensaje(std::string_view(static_cast<const char*>(datos->lpData), datos->cbData));
        if (!partes) return FALSE;
        Llegada llegada{.argumentos = {partes->begin() + 1, partes->end()},
                        .directorio = std::move(partes->front())};
        entregar(std::move(llegada));
        return TRUE;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

// The window's thread: creates it, answers the handshake, then pumps messages for the whole
// run and watches the exit event.
void atender(HANDLE eventoSalir, HANDLE lista) {
    const std::wstring clase = claseVentana();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedimiento;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = clase.c_str();
    ::RegisterClassExW(&wc);
    HWND ventana = ::CreateWindowExW(0, clase.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
    ::SetEvent(lista);
    if (!ventana) return;
    for (;;) {
        DWORD r = ::MsgWaitForMultipleObjects(1, &eventoSalir, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ::ResetEvent(eventoSalir);
            entregar({.argumentos = {"", "--salir"}, .directorio = ""});
            continue;
        }
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
}

bool enviar(const std::vector<std::string>& argumentos) {
    HWND ventana = ::FindWindowExW(HWND_MESSAGE, nullptr, claseVentana().c_str(), nullptr);
    if (!ventana) return false;
    std::error_code ec;
    std::string mensaje =
        armarMensaje(utf8(std::filesystem::current_path(ec).wstring()), argumentos);
    COPYDATASTRUCT datos{};
    datos.dwData = marcaMensaje;
    datos.cbData = static_cast<DWORD>(mensaje.size());
    datos.lpData = mensaje.data();
    DWORD_PTR respuesta = 0;
    LRESULT r = ::SendMessageTimeoutW(ventana, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&datos),
                                      SMTO_ABORTIFHUNG, plazoRespuestaMs, &respuesta);
    return r != 0 && respuesta == TRUE;
}

bool pideSalir(const std::vector<std::string>& argumentos) {
    for (const auto& a : argumentos)
        if (a == "--salir") return true;
    return false;
}

}  // namespace

std::expected<Instancia, std::string> tomarInstancia(const std::vector<std::string>& argumentos) {
    // Held for the life of the process: the handles are never closed.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, nombreObjeto(L".instancia").c_str());
    if (!mutex) return std::unexpected("no pude crear el mutex: " + mensajeError(::GetLastError()));
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        HANDLE salir = ::CreateEventW(nullptr, TRUE, FALSE, nombreObjeto(L".salir").c_str());
        HANDLE lista = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!salir || !lista)
            return std::unexpected("no pude crear el evento: " + mensajeError(::GetLastError()));
        std::thread(atender, salir, lista).detach();
        ::WaitForSingleObject(lista, INFINITE);
        ::CloseHandle(lista);
        return Instancia::primera;
    }
    ::CloseHandle(mutex);
    // The running instance may still be making its window: try for a while.
    auto limite = std::chrono::steady_clock::now() + plazoConexion;
    while (!enviar(argumentos)) {
        if (std::chrono::steady_clock::now() > limite) {
            if (pideSalir(argumentos)) {
                HANDLE salir =
                    ::OpenEventW(EVENT_MODIFY_STATE, FALSE, nombreObjeto(L".salir").c_str());
                if (salir) {
                    ::SetEvent(salir);
                    ::CloseHandle(salir);
                }
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Instancia::otra;
}

void alOtraInstancia(Manejador nuevo) {
    std::lock_guard b(mutexInstancia);
    manejador = std::move(nuevo);
    if (!manejador) return;
    for (auto& l : pendientes)
        enHiloPrincipal([m = manejador, l = std::move(l)]() mutable {
            m(std::move(l.argumentos), std::move(l.directorio));
        });
    pendientes.clear();
}

}  // namespace lumbaro::plataforma
