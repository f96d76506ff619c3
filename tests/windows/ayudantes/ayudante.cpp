// The Win32 layer tests' helper program, one mode per first argument:
//   anotar ARCHIVO ARG...      appends each argument as a line to ARCHIVO
//   instancia ARCHIVO ARG...   takes the single instance with the arguments; the running one
//                              writes "primera" and then one line per later launch
//                              ("otra DIR|ARG|ARG...") to ARCHIVO, and ends with 0 on "--salir";
//                              a launch that fails writes "fallo: ..." (or "sigue: ...") and
//                              ends with 3; "--salir" with no instance writes "ninguna"; each
//                              launch that does not become the instance then writes whether
//                              the instance's mutex exists ("mutex libre" or "mutex tomado")
//   sin-ventana ARCHIVO        as "instancia", with the instance's window made impossible to
//                              create
//   saliente ARCHIVO ARG...    as "instancia", but the first "--salir" only announces the exit
//                              (then writes "saliendo") and the next one ends it; each launch
//                              the instance turns away meanwhile writes "acuse saliendo"
//   sorda ARCHIVO              as "instancia", but its window takes no launch in
//   ocupada ARCHIVO            as "instancia", but after "primera" its main thread is busy for
//                              4 s before its loop runs, as a slow start-up
//   ocupada-larga ARCHIVO      as "ocupada", for 12 s: the start-up that waits for an older
//                              tray to end
// The instance runs the layer's own main loop.
//   trabajador ARCHIVO ARG...  a stand-in worker: writes "arg:" lines, "dir:" and "salida:" (the
//                              kind of its standard output), then "linea:" per input line; ends
//                              with 0 on "parar", with N on "salir N", with 5 at end of input
//   sordo ARCHIVO              writes "pid:" and sleeps, never reading its input
//   abuelo ARCHIVO ARCHIVO2 [quedarse]  starts "sordo ARCHIVO2" with a plain CreateProcessW,
//                              writes "nieto:" and ends with 0, or sleeps with "quedarse"
//   candado ARCHIVO DIR        takes DIR's data lock, writes "tomado", "ocupado" or "error: ...",
//                              and sleeps while it holds it
//   escapar ARCHIVO ARCHIVO2   tries to start "sordo ARCHIVO2" outside its job
//                              (CREATE_BREAKAWAY_FROM_JOB): writes "escapo:PID" or "no:ERROR",
//                              then sleeps
//   --listar-placas            lists the adapters as the program does (see main)
// With no arguments it writes "corrido" to the file named by LUMBARO_AYUDANTE_CORRIDO.
// Copied as powershell.exe it plays PowerShell instead: writes its arguments to
// "argumentos.txt" beside itself, prints "salida.txt" to its output and "errores.txt" to its
// errors (each when there), and stays while "demorar" is there.
//   padre ARCHIVO ARCHIVO2     launches "sordo ARCHIVO2" through the layer, writes "hijo:" and
//                              sleeps
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/windows/instancia_windows.hpp"
#include "plataforma/windows/placas_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/ayudantes/sin_capa.hpp"

namespace {

void agregar(const std::wstring& archivo, const std::string& linea) {
    std::ofstream f(std::filesystem::path(archivo), std::ios::binary | std::ios::app);
    f << linea << '\n';
}

std::wstring nombreInstancia(const wchar_t* sufijo) {
    return lumbaro::plataforma::ancho(lumbaro::manifiesto::identificador) + sufijo;
}

// Whether a process holds the instance's mutex now (this one included).
std::string estadoMutex() {
    HANDLE m =
        ::OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + nombreInstancia(L".instancia")).c_str());
    if (!m) return "mutex libre";
    ::CloseHandle(m);
    return "mutex tomado";
}

// Refuses to be created: the instance's window class, taken first, makes its window fail.
LRESULT CALLBACK ventanaImposible(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCREATE) return FALSE;
    return ::DefWindowProcW(w, m, wp, lp);
}

// The instance window's own procedure, wrapped to see its answers.
WNDPROC procedimientoInstancia = nullptr;
std::wstring archivoAcuses;
bool salidaAnunciada = false;  // main thread only

LRESULT CALLBACK anotarAcuse(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT r = ::CallWindowProcW(procedimientoInstancia, w, m, wp, lp);
    if (m == WM_COPYDATA && r == lumbaro::plataforma::acuseSaliendo)
        agregar(archivoAcuses, "acuse saliendo");
    return r;
}

// Takes nothing in: a launch finds the window but never an answer it knows.
LRESULT CALLBACK ventanaSorda(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) return FALSE;
    return ::CallWindowProcW(procedimientoInstancia, w, m, wp, lp);
}

}  // namespace

int main() {
    using namespace lumbaro::plataforma;
    int n = 0;
    wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(utf8(wargv[i]));

    // Started to list the adapters, as the program starts itself; LUMBARO_AYUDANTE_PLACAS makes
    // it misbehave instead: "basura" prints what is no list, "falla" ends with 1 after the
    // list, "colgado" prints the list and never ends.
    if (args.size() == 2 && args[1] == argumentoPlacas) {
        const char* modo = std::getenv("LUMBARO_AYUDANTE_PLACAS");
        const std::string m = modo ? modo : "";
        if (m == "basura") {
            std::fputs("[{\"indice\": 0, \"nombre\": ", stdout);
            return 0;
        }
        int r = *listarPlacasSiSeLoPide(args);
        if (m == "colgado") ::Sleep(INFINITE);
        return m == "falla" ? 1 : r;
    }

    wchar_t propio[MAX_PATH];
    DWORD largoPropio = ::GetModuleFileNameW(nullptr, propio, MAX_PATH);
    const std::filesystem::path yo(std::wstring(propio, largoPropio));
    if (yo.filename() == L"powershell.exe") {
        const auto dir = yo.parent_path();
        for (int i = 1; i < n; ++i)
            agregar((dir / L"argumentos.txt").wstring(), args[static_cast<std::size_t>(i)]);
        auto copiar = [&](const wchar_t* nombre, std::FILE* hacia) {
            std::ifstream f(dir / nombre, std::ios::binary);
            std::string texto((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
            std::fwrite(texto.data(), 1, texto.size(), hacia);
            std::fflush(hacia);
        };
        copiar(L"salida.txt", stdout);
        copiar(L"errores.txt", stderr);
        while (std::filesystem::exists(dir / L"demorar")) ::Sleep(50);
        return 0;
    }
    if (n == 1) {
        if (const wchar_t* marca = ::_wgetenv(L"LUMBARO_AYUDANTE_CORRIDO"))
            agregar(marca, "corrido");
        return 2;
    }
    if (n < 3) return 2;
    const std::wstring modo = wargv[1], archivo = wargv[2];

    if (modo == L"anotar") {
        for (int i = 3; i < n; ++i) agregar(archivo, args[static_cast<std::size_t>(i)]);
        return 0;
    }
    if (modo == L"trabajador") {
        for (int i = 3; i < n; ++i) agregar(archivo, "arg:" + args[static_cast<std::size_t>(i)]);
        wchar_t dir[MAX_PATH];
        DWORD largo = ::GetCurrentDirectoryW(MAX_PATH, dir);
        agregar(archivo, "dir:" + utf8(std::wstring_view(dir, largo)));
        DWORD tipo = ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE));
        agregar(archivo, "salida:" + std::string(tipo == FILE_TYPE_CHAR   ? "caracteres"
                                                 : tipo == FILE_TYPE_PIPE ? "tuberia"
                                                 : tipo == FILE_TYPE_DISK ? "archivo"
                                                                          : "otra"));
        // What the launch made of it: its scheduling class and the console it shares.
        DWORD consola[4];
        agregar(archivo, "prioridad:" + std::to_string(::GetPriorityClass(::GetCurrentProcess())));
        agregar(archivo, "consola:" + std::to_string(::GetConsoleProcessList(consola, 4)) +
                             (::GetConsoleWindow() ? " con ventana" : " sin ventana"));
        std::printf("lo que escriba aquí se pierde\n");
        std::fflush(stdout);
        auto fin =
            lumbaro::pruebas::porCadaLinea([&](const std::string& linea) -> std::optional<int> {
                agregar(archivo, "linea:" + linea);
                if (linea == "parar") return 0;
                if (linea.starts_with("salir "))
                    return static_cast<int>(std::stoul(linea.substr(6)));
                return std::nullopt;
            });
        return fin ? *fin : 5;
    }
    if (modo == L"sordo") {
        agregar(archivo, "pid:" + std::to_string(::GetCurrentProcessId()));
        ::Sleep(INFINITE);
    }
    if (modo == L"abuelo" && n >= 4) {
        // Straight through the system, as a worker would start a program of its own.
        std::wstring linea = L"\"" + yo.wstring() + L"\" sordo \"" + std::wstring(wargv[3]) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(yo.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi))
            return 4;
        ::CloseHandle(pi.hThread);
        agregar(archivo, "nieto:" + std::to_string(pi.dwProcessId));
        if (n >= 5 && std::wstring(wargv[4]) == L"quedarse") ::Sleep(INFINITE);
        return 0;
    }
    if (modo == L"escapar" && n >= 4) {
        std::wstring linea = L"\"" + yo.wstring() + L"\" sordo \"" + std::wstring(wargv[3]) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (::CreateProcessW(yo.c_str(), linea.data(), nullptr, nullptr, FALSE,
                             CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si, &pi)) {
            ::CloseHandle(pi.hThread);
            agregar(archivo, "escapo:" + std::to_string(pi.dwProcessId));
        } else {
            agregar(archivo, "no:" + std::to_string(::GetLastError()));
        }
        ::Sleep(INFINITE);
    }
    if (modo == L"candado" && n >= 4) {
        auto r = tomarCandadoDatos(std::filesystem::path(wargv[3]));
        agregar(archivo, !r                      ? "error: " + r.error()
                         : *r == Candado::tomado ? std::string("tomado")
                                                 : std::string("ocupado"));
        if (r && *r == Candado::tomado) ::Sleep(INFINITE);
        return 0;
    }
    if (modo == L"padre" && n >= 4) {
        wchar_t propio[MAX_PATH];
        DWORD largo = ::GetModuleFileNameW(nullptr, propio, MAX_PATH);
        auto r = lanzar({.programa = std::filesystem::path(std::wstring(propio, largo)),
                         .argumentos = {"sordo", args[3]},
                         .directorio = std::filesystem::current_path()});
        if (!r) return 4;
        agregar(archivo, "hijo:" + std::to_string(r->proceso.pid));
        ::Sleep(INFINITE);
    }
    if (modo == L"sin-ventana") {
        const std::wstring clase = nombreInstancia(L".instancia");
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ventanaImposible;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = clase.c_str();
        if (!::RegisterClassExW(&wc)) return 4;
    }
    if (modo == L"instancia" || modo == L"sin-ventana" || modo == L"saliente" || modo == L"sorda" ||
        modo == L"ocupada" || modo == L"ocupada-larga") {
        std::vector<std::string> propios{args[0]};
        propios.insert(propios.end(), args.begin() + 3, args.end());
        auto r = tomarInstancia(propios);
        if (!r) {
            agregar(archivo,
                    std::string(r.error().puedeSeguir ? "sigue: " : "fallo: ") + r.error().texto);
            agregar(archivo, estadoMutex());
            return 3;
        }
        if (*r == Instancia::ninguna) {
            agregar(archivo, "ninguna");
            agregar(archivo, estadoMutex());
            return 0;
        }
        if (*r == Instancia::otra) return 0;
        const bool saliente = modo == L"saliente";
        if (saliente || modo == L"sorda") {
            archivoAcuses = archivo;
            HWND ventana = ::FindWindowExW(HWND_MESSAGE, nullptr,
                                           nombreInstancia(L".instancia").c_str(), nullptr);
            if (!ventana) return 4;
            procedimientoInstancia =
                reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(ventana, GWLP_WNDPROC));
            ::SetWindowLongPtrW(ventana, GWLP_WNDPROC,
                                reinterpret_cast<LONG_PTR>(saliente ? anotarAcuse : ventanaSorda));
        }
        agregar(archivo, "primera");
        if (modo == L"ocupada") ::Sleep(4000);
        if (modo == L"ocupada-larga") ::Sleep(12000);
        alOtraInstancia([archivo, saliente](std::vector<std::string> a, std::string dir) {
            std::string linea = "otra " + dir;
            bool salir = false;
            for (const auto& x : a) {
                linea += "|" + x;
                salir = salir || x == "--salir";
            }
            agregar(archivo, linea);
            if (salir && saliente && !salidaAnunciada) {
                salidaAnunciada = true;
                anunciarSalida();
                agregar(archivo, "saliendo");
                return;
            }
            if (salir) std::exit(0);
        });
        return ejecutarShell();
    }
    return 2;
}
