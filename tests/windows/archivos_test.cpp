// Reading files that may have been replaced by something else, on Win32 under Wine: folders,
// pipes, hard links, files past the limit, paths that climb out, links in the way.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using plataforma::leerArchivoRegular;
using plataforma::leerDentro;

TEST(ArchivosWindows, LeerArchivoRegularSoloLeeArchivosComunesDentroDelLimite) {
    CajaWindows caja;
    escribir(caja / "bien.json", "{\"a\":1}");
    escribir(caja / "vacio.json", "");
    std::filesystem::create_directory(caja / "carpeta");
    // A named pipe with a server waiting for a client: the read neither blocks nor reads it.
    const std::wstring tubo =
        L"\\\\.\\pipe\\lumbaro-prueba-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE servidor = ::CreateNamedPipeW(tubo.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(servidor, INVALID_HANDLE_VALUE);

    struct Caso {
        std::filesystem::path ruta;
        std::size_t limite;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {caja / "bien.json", 100, "{\"a\":1}"},
        {caja / "bien.json", 7, "{\"a\":1}"},
        {caja / "bien.json", 6, std::nullopt},
        {caja / "vacio.json", 0, ""},
        {caja / "no-existe.json", 100, std::nullopt},
        {caja / "carpeta", 100, std::nullopt},
        {std::filesystem::path(tubo), 100, std::nullopt},
        {L"NUL", 100, std::nullopt},
        {L"CONIN$", 100, std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(leerArchivoRegular(c.ruta, c.limite), c.esperado) << c.ruta << " " << c.limite;
    ::CloseHandle(servidor);
}

// The read before a rewrite takes the same files and says why not, for the caller to tell a file
// to keep aside from one that only failed to read.
TEST(ArchivosWindows, LeerParaReemplazarDiceElMotivo) {
    CajaWindows caja;
    escribir(caja / "bien.json", "{\"a\":1}");
    const std::wstring tubo =
        L"\\\\.\\pipe\\lumbaro-prueba-reemplazar-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE servidor = ::CreateNamedPipeW(tubo.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(servidor, INVALID_HANDLE_VALUE);

    using Leido = std::expected<std::string, std::error_code>;
    const auto error = [](std::errc e) { return Leido(std::unexpect, std::make_error_code(e)); };
    struct Caso {
        std::filesystem::path ruta;
        std::size_t limite;
        Leido esperado;
    };
    const Caso casos[] = {
        {caja / "bien.json", 7, "{\"a\":1}"},
        {caja / "bien.json", 6, error(std::errc::file_too_large)},
        {caja / "no-existe.json", 100, error(std::errc::no_such_file_or_directory)},
        {caja / "no-hay" / "x.json", 100, error(std::errc::no_such_file_or_directory)},
        {std::filesystem::path(tubo), 100, error(std::errc::invalid_argument)},
        {L"NUL", 100, error(std::errc::invalid_argument)},
    };
    for (const auto& c : casos) {
        auto leido = plataforma::leerParaReemplazar(c.ruta, c.limite);
        ASSERT_EQ(leido.has_value(), c.esperado.has_value()) << c.ruta << " " << c.limite;
        if (leido)
            EXPECT_EQ(*leido, *c.esperado) << c.ruta;
        else
            EXPECT_EQ(leido.error(), c.esperado.error().default_error_condition()) << c.ruta;
    }
    ::CloseHandle(servidor);
}

TEST(ArchivosWindows, LeerDentroSoloArchivosConUnEnlaceSinSalirDeLaCarpeta) {
    CajaWindows caja;
    const auto trabajo = caja / "trabajo";
    std::filesystem::create_directories(trabajo / "sub");
    escribir(caja / "fuera.jpg", "secreto");
    escribir(trabajo / "a.jpg", "imagen");
    escribir(trabajo / "sub" / "b.jpg", "otra");
    escribir(trabajo / "grande.jpg", std::string(101, 'x'));
    ASSERT_TRUE(
        ::CreateHardLinkW((trabajo / "duro.jpg").c_str(), (caja / "fuera.jpg").c_str(), nullptr));

    struct Caso {
        std::filesystem::path relativa;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {"a.jpg", "imagen"},
        {"sub/b.jpg", "otra"},
        {"sub\\b.jpg", "otra"},
        {"sub/../a.jpg", "imagen"},
        {"../fuera.jpg", std::nullopt},
        {"sub/../../fuera.jpg", std::nullopt},
        {(caja / "fuera.jpg"), std::nullopt},
        {"C:fuera.jpg", std::nullopt},
        {"duro.jpg", std::nullopt},
        {"grande.jpg", std::nullopt},
        {"sub", std::nullopt},
        {"no-existe.jpg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(leerDentro(trabajo, c.relativa, 100), c.esperado) << c.relativa;
    // The folder itself must be a folder.
    EXPECT_EQ(leerDentro(trabajo / "a.jpg", "x", 100), std::nullopt);
}

}  // namespace
}  // namespace lumbaro::pruebas
