// The adapter list through the helper program.
#include "plataforma/placas.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "comun/sandbox.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono_literals;

namespace {

const fs::path ayudante = fs::path(LUMBARO_DIR_BUILD) / "app" / plataforma::ayudantePlacas;

fs::path guion(const Sandbox& s, std::string_view cuerpo) {
    fs::path ruta = s / "ayudante.sh";
    escribirArchivo(ruta, "#!/bin/sh\n" + std::string(cuerpo) + "\n");
    ::chmod(ruta.c_str(), 0755);
    return ruta;
}

}  // namespace

// CI installs the software driver (lavapipe): one device, a CPU.
TEST(Placas, ElAyudanteListaElRasterizadorDeSoftware) {
    ASSERT_TRUE(fs::exists(ayudante));
    auto placas = plataforma::listarPlacasCon(ayudante, 10s);
    ASSERT_FALSE(placas.empty()) << "¿falta mesa-vulkan-drivers?";
    auto cpu = std::find_if(placas.begin(), placas.end(),
                            [](const plataforma::Placa& p) { return p.software; });
    ASSERT_NE(cpu, placas.end());
    EXPECT_TRUE(cpu->nombre.starts_with("llvmpipe")) << cpu->nombre;
    EXPECT_GT(cpu->memoriaMb, 0u);
    for (std::size_t i = 0; i < placas.size(); ++i) EXPECT_EQ(placas[i].indice, i);
}

TEST(Placas, SinControladorLaListaEstaVacia) {
    Sandbox s;
    // The loader reads only the driver manifests named here, and there are none.
    const std::string nada = (s / "ninguno.json").string();
    setenv("VK_ICD_FILENAMES", nada.c_str(), 1);
    setenv("VK_DRIVER_FILES", nada.c_str(), 1);
    auto placas = plataforma::listarPlacasCon(ayudante, 10s);
    unsetenv("VK_ICD_FILENAMES");
    unsetenv("VK_DRIVER_FILES");
    EXPECT_TRUE(placas.empty());
}

TEST(Placas, UnAyudanteQueFallaNoDaPlacas) {
    Sandbox s;
    const std::string una = R"([{"indice":0,"nombre":"A","memoriaMb":1,"software":false}])";
    // A helper that ends by itself has all the time it needs; only the hung one meets the
    // time-out, which a slow machine cannot turn into a different answer.
    struct Caso {
        const char* nombre;
        std::string cuerpo;
        std::size_t cuantas;
        std::chrono::milliseconds plazo = 30s;
    } casos[] = {
        {"responde bien", "echo '" + una + "'", 1},
        {"sale con error", "echo '" + una + "'; exit 3", 0},
        {"lo mata una señal", "echo '" + una + "'; kill -9 $$", 0},
        {"no es JSON", "echo 'no hay placas'", 0},
        {"queda colgado", "echo '" + una + "'; exec sleep 60", 0, 500ms},
        {"inunda la salida", "exec yes '" + una + "'", 0},
    };
    for (const auto& c : casos) {
        auto placas = plataforma::listarPlacasCon(guion(s, c.cuerpo), c.plazo);
        EXPECT_EQ(placas.size(), c.cuantas) << c.nombre;
    }
    EXPECT_TRUE(plataforma::listarPlacasCon(s / "no-existe", 30s).empty());
    // The test program has no helper beside it.
    EXPECT_TRUE(plataforma::listarPlacas().empty());
}
