// Files and the log's appends on Win32.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "plataforma/sistema.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using namespace lumbaro::plataforma;

TEST(SistemaWindows, AgregadosDeVariosHilosNoPierdenNiMezclanLineas) {
    CajaWindows caja;
    const fs::path log = caja / "app.txt";
    constexpr int hilos = 8, porHilo = 300;
    std::vector<std::thread> ts;
    for (int h = 0; h < hilos; ++h)
        ts.emplace_back([&, h] {
            for (int i = 0; i < porHilo; ++i)
                ASSERT_TRUE(agregarAlFinal(log, "hilo " + std::to_string(h) + " linea " +
                                                    std::to_string(i) + " " + std::string(40, 'x') +
                                                    "\n"));
        });
    for (auto& t : ts) t.join();
    auto ls = lineas(log);
    ASSERT_EQ(ls.size(), static_cast<std::size_t>(hilos * porHilo));
    std::set<std::string> distintas(ls.begin(), ls.end());
    EXPECT_EQ(distintas.size(), ls.size());
    for (const auto& l : ls) EXPECT_TRUE(l.ends_with(std::string(40, 'x'))) << l;
}

TEST(SistemaWindows, ElArchivoDelLogSePuedeRenombrarMientrasSeAgrega) {
    // The rotation renames the file other writers may hold open.
    CajaWindows caja;
    ASSERT_TRUE(agregarAlFinal(caja / "app.txt", "uno\n"));
    std::error_code ec;
    fs::rename(caja / "app.txt", caja / "app.1.txt", ec);
    EXPECT_FALSE(ec) << ec.message();
    ASSERT_TRUE(agregarAlFinal(caja / "app.txt", "dos\n"));
    EXPECT_EQ(leer(caja / "app.1.txt"), "uno\n");
    EXPECT_EQ(leer(caja / "app.txt"), "dos\n");
}

TEST(SistemaWindows, EscribirYReemplazarEnUnPaso) {
    CajaWindows caja;
    escribir(caja / "placas.json", "viejo");
    ASSERT_TRUE(escribirSincronizado(caja / "placas.tmp-app", "nuevo"));
    EXPECT_EQ(leer(caja / "placas.json"), "viejo");
    ASSERT_TRUE(reemplazarArchivo(caja / "placas.tmp-app", caja / "placas.json"));
    EXPECT_EQ(leer(caja / "placas.json"), "nuevo");
    EXPECT_FALSE(fs::exists(caja / "placas.tmp-app"));
    // A truncating rewrite leaves only the new bytes.
    ASSERT_TRUE(escribirSincronizado(caja / "x", "largo largo"));
    ASSERT_TRUE(escribirSincronizado(caja / "x", "corto"));
    EXPECT_EQ(leer(caja / "x"), "corto");
    EXPECT_FALSE(reemplazarArchivo(caja / "no-esta", caja / "placas.json"));
    EXPECT_FALSE(escribirSincronizado(caja / "no-hay" / "x", "a"));
}

TEST(SistemaWindows, ElProgramaYLaComputadora) {
    auto ruta = rutaEjecutable();
    ASSERT_TRUE(ruta);
    EXPECT_EQ(ruta->filename(), "pruebas_windows.exe");
    EXPECT_EQ(ruta->parent_path(), dirPruebas());
    auto nombre = nombreHost();
    ASSERT_TRUE(nombre);
    EXPECT_FALSE(nombre->empty());
}

TEST(SistemaWindows, LaCarpetaDeDatosSaleDeLocalAppData) {
    wchar_t antes[32768];
    DWORD largo = ::GetEnvironmentVariableW(L"LOCALAPPDATA", antes, 32768);
    ::_wputenv_s(L"LOCALAPPDATA", L"C:\\datos\\de prueba");
    EXPECT_EQ(dirDatosUsuario(), fs::path(L"C:\\datos\\de prueba"));
    ::_wputenv_s(L"LOCALAPPDATA", L"");
    EXPECT_EQ(dirDatosUsuario(), fs::temp_directory_path());
    ::_wputenv_s(L"LOCALAPPDATA", largo ? std::wstring(antes, largo).c_str() : L"");
}

}  // namespace
}  // namespace lumbaro::pruebas
