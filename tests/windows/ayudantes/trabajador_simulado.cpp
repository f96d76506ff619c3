// A stand-in worker for the end-to-end test of the Windows program, installed as
// bin\node\node.exe. It writes down its arguments and every input line to "simulado.txt" in
// the data folder it was given, keeps "estado.json" there with its own pid, exits 0 on
// "parar", and, when the file "chocar" is in the data folder, takes it away and exits with 1
// a second after it starts (a crash the program must relaunch after). With the file "sordo"
// there it writes the lines down but never ends on its own.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows/ayudantes/sin_capa.hpp"

namespace {

namespace fs = std::filesystem;
using lumbaro::pruebas::utf8;

void anotar(const fs::path& archivo, const std::string& linea) {
    std::ofstream f(archivo, std::ios::binary | std::ios::app);
    f << linea << '\n';
}

}  // namespace

int main() {
    int n = 0;
    wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::wstring> args(wargv, wargv + n);
    fs::path datos;
    for (int i = 1; i + 1 < n; ++i)
        if (args[static_cast<std::size_t>(i)] == L"--dir")
            datos = args[static_cast<std::size_t>(i) + 1];
    if (datos.empty()) return 2;
    const fs::path registro = datos / L"simulado.txt";

    std::string linea = "inicio " + std::to_string(::GetCurrentProcessId());
    for (int i = 1; i < n; ++i) {
        linea += '|';
        linea += utf8(args[static_cast<std::size_t>(i)]);
    }
    anotar(registro, linea);
    wchar_t dir[MAX_PATH];
    DWORD largo = ::GetCurrentDirectoryW(MAX_PATH, dir);
    anotar(registro, "dir " + utf8(std::wstring(dir, largo)));
    {
        std::ofstream e(datos / L"estado.json", std::ios::binary | std::ios::trunc);
        e << R"({"pid":)" << ::GetCurrentProcessId() << R"(,"estado":"listo","tip":["simulado"]})";
    }

    std::error_code ec;
    if (fs::remove(datos / L"chocar", ec)) {
        ::Sleep(1000);
        anotar(registro, "choque");
        return 1;
    }

    auto fin = lumbaro::pruebas::porCadaLinea([&](const std::string& l) -> std::optional<int> {
        anotar(registro, "linea " + l);
        if (l == "parar" && !fs::exists(datos / L"sordo", ec)) return 0;
        return std::nullopt;
    });
    if (fin) return *fin;
    anotar(registro, "fin de la entrada");
    if (fs::exists(datos / L"sordo", ec)) ::Sleep(INFINITE);
    return 4;
}
