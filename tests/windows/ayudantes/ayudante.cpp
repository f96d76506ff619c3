// The Win32 layer tests' helper program, one mode per first argument:
//   anotar ARCHIVO ARG...      appends each argument as a line to ARCHIVO
//   instancia ARCHIVO ARG...   takes the single instance with the arguments; the running one
//                              writes "primera" and then one line per later launch
//                              ("otra DIR|ARG|ARG...") to ARCHIVO, and ends with 0 on "--salir"
#include <windows.h>
#include <shellapi.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace {

std::mutex mutexCola;
std::condition_variable hayTarea;
std::deque<std::function<void()>> cola;

void agregar(const std::wstring& archivo, const std::string& linea) {
    std::ofstream f(std::filesystem::path(archivo), std::ios::binary | std::ios::app);
    f << linea << '\n';
}

}  // namespace

// The main-thread queue the single-instance facility hands launches to.
namespace lumbaro::plataforma {
void enHiloPrincipal(std::function<void()> tarea) {
    {
        std::lock_guard b(mutexCola);
        cola.push_back(std::move(tarea));
    }
    hayTarea.notify_one();
}
}  // namespace lumbaro::plataforma

int main() {
    using namespace lumbaro::plataforma;
    int n = 0;
    wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(utf8(wargv[i]));
    if (n < 3) return 2;
    const std::wstring modo = wargv[1], archivo = wargv[2];

    if (modo == L"anotar") {
        for (int i = 3; i < n; ++i) agregar(archivo, args[static_cast<std::size_t>(i)]);
        return 0;
    }
    if (modo == L"instancia") {
        std::vector<std::string> propios{args[0]};
        propios.insert(propios.end(), args.begin() + 3, args.end());
        auto r = tomarInstancia(propios);
        if (!r) return 3;
        if (*r == Instancia::otra) return 0;
        agregar(archivo, "primera");
        alOtraInstancia([archivo](std::vector<std::string> a, std::string dir) {
            std::string linea = "otra " + dir;
            bool salir = false;
            for (const auto& x : a) {
                linea += "|" + x;
                salir = salir || x == "--salir";
            }
            agregar(archivo, linea);
            if (salir) std::exit(0);
        });
        for (;;) {
            std::unique_lock b(mutexCola);
            hayTarea.wait(b, [] { return !cola.empty(); });
            auto tarea = std::move(cola.front());
            cola.pop_front();
            b.unlock();
            tarea();
        }
    }
    return 2;
}
