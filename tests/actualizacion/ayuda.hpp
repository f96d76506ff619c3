#pragma once
// Helpers of the update facility's tests: a temporary folder, polling, Base64, and the
// real minisign tool for keys and signatures.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace prueba {

namespace fs = std::filesystem;

inline bool esperarHasta(const std::function<bool()>& predicado,
                         std::chrono::milliseconds plazo = std::chrono::seconds(10)) {
    const auto limite = std::chrono::steady_clock::now() + plazo;
    while (!predicado()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct CarpetaTemporal {
    fs::path ruta;
    CarpetaTemporal() {
        std::random_device azar;
        ruta = fs::temp_directory_path() /
               ("lumbaro-actualizacion-" + std::to_string(azar()) + std::to_string(azar()));
        fs::create_directories(ruta);
    }
    ~CarpetaTemporal() {
        std::error_code ec;
        fs::remove_all(ruta, ec);
    }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
};

inline std::string leer(const fs::path& archivo) {
    std::ifstream entrada(archivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

inline void escribir(const fs::path& archivo, std::string_view datos) {
    std::ofstream salida(archivo, std::ios::binary | std::ios::trunc);
    salida.write(datos.data(), static_cast<std::streamsize>(datos.size()));
}

inline std::string aBase64(std::string_view bytes) {
    std::string texto(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(texto.data(), texto.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    texto.resize(texto.size() - 1);  // the terminating zero
    return texto;
}

inline std::string deBase64(std::string_view texto) {
    std::string bytes(texto.size(), '\0');
    std::size_t largo = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                          texto.data(), texto.size(), "\n", &largo, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        ADD_FAILURE() << "no es Base64: " << texto;
    bytes.resize(largo);
    return bytes;
}

// A key pair made by minisign in `carpeta`, without a password.
struct ClaveMinisign {
    fs::path publica;
    fs::path secreta;

    static ClaveMinisign generar(const fs::path& carpeta, const std::string& nombre) {
        ClaveMinisign c{carpeta / (nombre + ".pub"), carpeta / (nombre + ".key")};
        const std::string orden = std::string(LUMBARO_MINISIGN) + " -G -W -f -p '" +
                                  c.publica.string() + "' -s '" + c.secreta.string() +
                                  "' >/dev/null";
        EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
        return c;
    }

    // The key as the build setting holds it.
    std::string texto() const { return aBase64(leer(publica)); }

    // Signs `archivo`; returns the signature file as the release record holds it.
    std::string firmar(const fs::path& archivo, bool legado = false,
                       const std::string& comentario = "lanzamiento de prueba") const {
        const auto firma = fs::path(archivo.string() + ".minisig");
        const std::string orden = std::string(LUMBARO_MINISIGN) + " -S" + (legado ? " -l" : "") +
                                  " -s '" + secreta.string() + "' -m '" + archivo.string() +
                                  "' -x '" + firma.string() + "' -t '" + comentario +
                                  "' >/dev/null";
        EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
        return aBase64(leer(firma));
    }
};

}  // namespace prueba
