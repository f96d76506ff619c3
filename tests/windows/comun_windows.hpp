/*
 * Sets up what a Windows test needs around the code it checks, and tidies up afterwards.
 * CajaWindows and Hijo do their cleaning in destructors, which also run when a failed ASSERT
 * leaves the test early. Hijo builds its command line with citar, so the child reads back the same
 * arguments. The file functions work on raw bytes, and waiting is done by polling.
 */
#pragma once
// Test helpers for the Win32 layer: a private folder, files, child processes, the helper
// program built beside the tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lumbaro::pruebas {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
struct CajaWindows {
    fs::path dir;
    CajaWindows() {
        std::random_device azar;
        // create_directory returns false if the folder already exists, so another number is drawn
        // and no two tests share one.
        for (;;) {
            dir = fs::temp_directory_path() / ("lumbaro-prueba-" + std::to_string(azar()));
            if (fs::create_directory(dir)) break;
        }
    }
    ~CajaWindows() {
        // The error_code form doesn't throw: a file still held open leaves the folder behind
        // instead of ending the process from a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path operator/(const fs::path& p) const { return dir / p; }
};

// A missing file reads as an empty string.
inline std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Replaces earlier content and writes "\r\n" as given; the parent folder must exist.
inline void escribir(const fs::path& p, std::string_view contenido) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
}

// Splits at "\n" only, so a "\r" stays on its line. A final line break adds no empty line.
inline std::vector<std::string> lineas(const fs::path& p) {
    std::vector<std::string> r;
    std::ifstream f(p, std::ios::binary);
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
}

// Runs no window messages while it sleeps, so a predicate that depends on this thread's windows
// may never come true.
template <class Predicado>
bool esperarHasta(Predicado pred, std::chrono::milliseconds plazo = std::chrono::seconds(15)) {
    auto fin = std::chrono::steady_clock::now() + plazo;
    while (!pred()) {
        // Asked once more, as the condition may have come true since the last check.
        if (std::chrono::steady_clock::now() > fin) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline fs::path dirPruebas() {
    wchar_t ruta[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH);
    return fs::path(std::wstring(ruta, n)).parent_path();
}

// The helper program (tests/windows/ayudantes/ayudante.cpp).
inline fs::path ayudante() {
    return dirPruebas() / L"ayudante_windows.exe";
}

// A command line argument in the quoting CommandLineToArgvW undoes.
inline std::wstring citar(const std::wstring& a) {
    // An empty argument needs its quotes or it would vanish from the line.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring r = L"\"";
    std::size_t barras = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        // Backslashes are special only before a quote: one backslash and a quote become three
        // backslashes and the quote, while in a\b c the backslash stays single.
        if (c == L'"')
            r.append(barras * 2 + 1, L'\\');
        else
            r.append(barras, L'\\');
        barras = 0;
        r += c;
    }
    // Doubled, or a trailing backslash, as in C:\a b\, would escape the closing quote.
    r.append(barras * 2, L'\\');
    return r + L"\"";
}

// A child process with its handle; killed if still running when the test ends.
struct Hijo {
    // A null hProcess means the process never started; the other methods test for it.
    PROCESS_INFORMATION pi{};
    explicit Hijo(const fs::path& programa, const std::vector<std::wstring>& argumentos) {
        // Kept in a variable because CreateProcessW may write to the command line it is given.
        std::wstring linea = citar(programa.wstring());
        for (const auto& a : argumentos) linea += L" " + citar(a);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &si, &pi))
            ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
    }
    ~Hijo() {
        if (pi.hProcess) {
            if (!terminado()) ::TerminateProcess(pi.hProcess, 99);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
        }
    }
    bool terminado() const {
        return pi.hProcess && ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    }
    // Its exit code, or none when it has not ended within the time.
    std::optional<DWORD> esperarFin(std::chrono::milliseconds plazo) {
        if (!pi.hProcess ||
            ::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(plazo.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        // Read only after the wait succeeded, so it is a real exit code and not STILL_ACTIVE.
        DWORD codigo = 0;
        ::GetExitCodeProcess(pi.hProcess, &codigo);
        return codigo;
    }
};

}  // namespace lumbaro::pruebas
