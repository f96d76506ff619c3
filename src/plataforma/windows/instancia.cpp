// One instance per user session: a named mutex marks the running instance, whose main thread
// keeps a message-only window; a later launch finds that window and hands over its working
// directory and arguments with WM_COPYDATA. The window answers whenever the main thread takes
// messages: in its loop, and in every modal loop (menus, message boxes) that dispatches sent
// messages; during start-up a launch keeps sending until it does (see plazoArranqueAjeno). A
// named event is the way out when the window cannot be reached: a later "--salir" signals it
// and the main loop quits all the same once it runs. Once the instance is ending its window
// answers a later launch "ending" instead of taking it in; the launch waits for the mutex to be
// gone and becomes the instance.
#include "plataforma/instancia.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "plataforma/aplicacion.hpp"
#include "plataforma/buzon.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/traspaso.hpp"
#include "plataforma/windows/bucle_principal.hpp"
#include "plataforma/windows/instancia_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {

namespace {

constexpr ULONG_PTR marcaMensaje = 0x4C554D42;  // tells our WM_COPYDATA from any other
constexpr UINT plazoRespuestaMs = 5000;

using Manejador = std::function<void(std::vector<std::string>, std::string)>;

struct Llegada {
    std::vector<std::string> argumentos;
    std::string directorio;
};

// Each arrival goes on to the main thread through the handler set there.
Buzon<Llegada> llegadas;
std::atomic<bool> saliendo{false};

std::wstring nombreObjeto(std::wstring_view sufijo) {
    return L"Local\\" + ancho(manifiesto::identificador) + std::wstring(sufijo);
}

std::wstring claseVentana() {
    return ancho(manifiesto::identificador) + L".instancia";
}

bool pideSalir(const std::vector<std::string>& argumentos) {
    for (const auto& a : argumentos)
        if (a == "--salir") return true;
    return false;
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
        // Taken in now, it would be lost with this process.
        if (saliendo.load() && !pideSalir(llegada.argumentos)) return acuseSaliendo;
        // Ending from now on, before the main thread gets to it: a launch right behind this one
        // must wait for the end instead of being taken in and lost.
        if (pideSalir(llegada.argumentos)) saliendo = true;
        entregar(llegadas, std::move(llegada));
        return acuseTomado;
    }
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

// The window on the calling thread, which takes its messages from then on; null when the
// system refuses it.
HWND crearVentana() {
    const std::wstring clase = claseVentana();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedimiento;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = clase.c_str();
    ::RegisterClassExW(&wc);
    return ::CreateWindowExW(0, clase.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
}

// The exit event was signalled: the same as a "--salir" that reached the window.
void alEventoSalir(HANDLE eventoSalir) {
    ::ResetEvent(eventoSalir);
    saliendo = true;
    entregar(llegadas, Llegada{.argumentos = {"", "--salir"}, .directorio = ""});
}

Respuesta enviar(const std::vector<std::string>& argumentos) {
    HWND ventana = ::FindWindowExW(HWND_MESSAGE, nullptr, claseVentana().c_str(), nullptr);
    if (!ventana) return Respuesta::ninguna;
    std::error_code ec;
    std::string mensaje =
        armarMensaje(utf8(std::filesystem::current_path(ec).wstring()), argumentos);
    COPYDATASTRUCT datos{};
    datos.dwData = marcaMensaje;
    datos.cbData = static_cast<DWORD>(mensaje.size());
    datos.lpData = mensaje.data();
    // The running instance shows its window on this launch's behalf: the system lets it take
    // the foreground only if the process that has it now says so.
    DWORD pid = 0;
    if (::GetWindowThreadProcessId(ventana, &pid) && pid) ::AllowSetForegroundWindow(pid);
    DWORD_PTR respuesta = 0;
    LRESULT r = ::SendMessageTimeoutW(ventana, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&datos),
                                      SMTO_ABORTIFHUNG, plazoRespuestaMs, &respuesta);
    // The window is there but its thread took no message in time: the main thread, still
    // starting before its loop runs.
    if (r == 0) return Respuesta::ocupada;
    if (respuesta == static_cast<DWORD_PTR>(acuseTomado)) return Respuesta::tomado;
    if (respuesta == static_cast<DWORD_PTR>(acuseSaliendo)) return Respuesta::saliendo;
    return Respuesta::ninguna;
}

// Hands "--salir" to the running instance, which takes it even while it ends.
std::expected<Instancia, FalloInstancia> pasarSalir(const std::vector<std::string>& argumentos) {
    // The running instance may still be making its window: try for a while.
    auto limite = std::chrono::steady_clock::now() + plazoTraspaso;
    while (enviar(argumentos) != Respuesta::tomado) {
        if (std::chrono::steady_clock::now() > limite) {
            // A way of its own that needs no window: the exit event, which the running
            // instance's main loop watches.
            HANDLE salir = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, nombreObjeto(L".salir").c_str());
            if (salir) {
                bool hecho = ::SetEvent(salir) != 0;
                ::CloseHandle(salir);
                if (hecho) return Instancia::otra;
            }
            return std::unexpected(sinAcuse());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Instancia::otra;
}

// Holds the mutex just created for good and listens to later launches.
std::expected<Instancia, FalloInstancia> serInstancia(HANDLE mutex) {
    // Unless nobody could reach us: then later launches must not wait on a mutex that answers
    // nothing, so it is released again.
    auto noEscucha = [mutex](std::string texto) {
        ::CloseHandle(mutex);
        return std::unexpected(FalloInstancia{
            .puedeSeguir = false, .texto = "no pude escuchar a otros arranques: " + texto});
    };
    HANDLE salir = ::CreateEventW(nullptr, TRUE, FALSE, nombreObjeto(L".salir").c_str());
    if (!salir) return noEscucha("no pude crear el evento: " + mensajeError(::GetLastError()));
    // On this thread, the main one: a thread of its own would cost its memory for the whole
    // run and would only queue to the main thread what it takes in.
    if (!crearVentana()) {
        DWORD e = ::GetLastError();
        ::CloseHandle(salir);
        return noEscucha("no pude crear la ventana: " + mensajeError(e));
    }
    interno::vigilarEvento(salir, [salir] { alEventoSalir(salir); });
    return Instancia::primera;
}

}  // namespace

std::expected<Instancia, FalloInstancia> tomarInstancia(
    const std::vector<std::string>& argumentos) {
    if (pideSalir(argumentos)) {
        // "--salir" never becomes the instance: a launch made while it ends would be handed to
        // it. With no instance there is nothing to ask.
        HANDLE existente = ::OpenMutexW(SYNCHRONIZE, FALSE, nombreObjeto(L".instancia").c_str());
        if (!existente && ::GetLastError() == ERROR_FILE_NOT_FOUND) return Instancia::ninguna;
        if (existente) ::CloseHandle(existente);
        return pasarSalir(argumentos);
    }
    Traspaso traspaso;
    for (;;) {
        // New here: held for the life of the process (the handle is never closed).
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, nombreObjeto(L".instancia").c_str());
        if (!mutex)
            return std::unexpected(FalloInstancia{
                .puedeSeguir = true,
                .texto = "no pude crear el mutex: " + mensajeError(::GetLastError())});
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return serInstancia(mutex);
        ::CloseHandle(mutex);
        // The instance may still be making its window: try again for a while. An ending one
        // lets go of the mutex when it is gone; this launch then creates it anew.
        if (auto fin = tras(traspaso, enviar(argumentos))) return *fin;
    }
}

std::expected<Candado, std::string> tomarCandadoDatos(const std::filesystem::path& dirDatos) {
    const std::filesystem::path ruta = dirDatos / "app.lock";
    // No sharing at all: a second opener gets ERROR_SHARING_VIOLATION for as long as this
    // handle lives, and it lives as long as the process (never closed). A reparse point in
    // its place is opened as itself, never followed.
    HANDLE archivo =
        ::CreateFileW(ruta.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (archivo != INVALID_HANDLE_VALUE) return Candado::tomado;
    DWORD e = ::GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) return Candado::ocupado;
    return std::unexpected("no pude tomar el candado de los datos: " + mensajeError(e));
}

void anunciarSalida() {
    saliendo = true;
}

void alOtraInstancia(Manejador nuevo) {
    if (!nuevo) {
        escuchar<Llegada>(llegadas, nullptr);
        return;
    }
    escuchar<Llegada>(llegadas, [m = std::move(nuevo)](Llegada l) {
        enHiloPrincipal([m, l = std::move(l)]() mutable {
            m(std::move(l.argumentos), std::move(l.directorio));
        });
    });
}

}  // namespace lumbaro::plataforma
