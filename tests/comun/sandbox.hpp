#pragma once
// Test helpers: a private temporary folder per test, polling waits, small file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace lumbaro::pruebas {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
struct Sandbox {
    fs::path dir;
    Sandbox() {
        // A new name that nobody else made: create_directory says whether it was ours.
        std::random_device azar;
        for (int i = 0;; ++i) {
            dir = fs::temp_directory_path() / ("lumbaro-prueba-" + std::to_string(azar()));
            if (fs::create_directory(dir)) break;
            if (i > 100) throw std::runtime_error("no pude crear la carpeta de la prueba");
        }
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~Sandbox() {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path operator/(const fs::path& p) const { return dir / p; }
};

inline std::string leerArchivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void escribirArchivo(const fs::path& p, std::string_view contenido) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
}

// Polls the predicate until it holds or the time is up; returns its last answer.
template <class Predicado>
bool esperarHasta(Predicado pred, std::chrono::milliseconds plazo = std::chrono::seconds(10)) {
    auto fin = std::chrono::steady_clock::now() + plazo;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > fin) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The log's lines without their time prefix.
inline std::vector<std::string> lineasLog(const fs::path& dir) {
    std::vector<std::string> r;
    std::ifstream f(dir / "app.txt");
    for (std::string l; std::getline(f, l);) r.push_back(l.size() > 21 ? l.substr(21) : l);
    return r;
}

}  // namespace lumbaro::pruebas
