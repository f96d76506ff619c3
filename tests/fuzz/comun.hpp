#pragma once
// Shared by the fuzz targets: one private folder per process, removed at exit, and a way to
// stop on a broken property so that libFuzzer keeps the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lumbaro::fuzz {

namespace fs = std::filesystem;

inline const fs::path& carpeta() {
    static const fs::path dir = [] {
        std::string plantilla = (fs::temp_directory_path() / "lumbaro-fuzz-XXXXXX").string();
        if (!::mkdtemp(plantilla.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(carpeta(), ec);
        });
        return fs::path(plantilla);
    }();
    return dir;
}

inline void escribir(const fs::path& ruta, std::string_view bytes) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Splits the input at its first line feed: the text before it and the rest.
inline std::pair<std::string_view, std::string_view> partir(std::string_view datos) {
    auto salto = datos.find('\n');
    if (salto == std::string_view::npos) return {datos, {}};
    return {datos.substr(0, salto), datos.substr(salto + 1)};
}

[[noreturn]] inline void romper(const char* que) {
    std::fprintf(stderr, "propiedad rota: %s\n", que);
    std::abort();
}

}  // namespace lumbaro::fuzz
