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

#include "comun/sandbox.hpp"

namespace prueba {

namespace fs = std::filesystem;

// The project's shared test helpers: a private folder per test, polling, whole-file I/O.
using CarpetaTemporal = lumbaro::pruebas::Sandbox;
using lumbaro::pruebas::escribirArchivo;
using lumbaro::pruebas::esperarHasta;
using lumbaro::pruebas::leerArchivo;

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
    std::string texto() const { return aBase64(leerArchivo(publica)); }

    // Signs `archivo`; returns the signature file as the release record holds it.
    std::string firmar(const fs::path& archivo, bool legado = false,
                       const std::string& comentario = "lanzamiento de prueba") const {
        const auto firma = fs::path(archivo.string() + ".minisig");
        const std::string orden = std::string(LUMBARO_MINISIGN) + " -S" + (legado ? " -l" : "") +
                                  " -s '" + secreta.string() + "' -m '" + archivo.string() +
                                  "' -x '" + firma.string() + "' -t '" + comentario +
                                  "' >/dev/null";
        EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
        return aBase64(leerArchivo(firma));
    }
};

}  // namespace prueba
