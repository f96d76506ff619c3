#include "lib/inventario.hpp"

#include <algorithm>

#include "comun/sandbox.hpp"
#include "lib/placa.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

namespace {
// What the data directory holds: the log and the list, and no temporary file left beside them.
std::vector<std::string> nombresEn(const fs::path& dir) {
    std::vector<std::string> nombres;
    for (auto& e : fs::directory_iterator(dir)) nombres.push_back(e.path().filename().string());
    std::ranges::sort(nombres);
    return nombres;
}
const std::vector<std::string> soloLogYLista{"app.txt", "placas.json"};
}  // namespace

class Inventario : public ::testing::Test {
  protected:
    void SetUp() override { prueba::reiniciarFalso(); }
    Sandbox s;
};

TEST_F(Inventario, EscribePlacasJsonYLoAnota) {
    prueba::falso().placas = {
        {.indice = 0, .nombre = "GeForce", .memoriaMb = 6144, .software = false},
        {.indice = 1,
         .nombre = "llvmpipe (LLVM 15.0.6, 256 bits)",
         .memoriaMb = 2048,
         .software = true}};
    auto placas = tomarInventario(s.dir);
    EXPECT_EQ(placas, prueba::falso().placas);
    // In the list's two forms (placa_test.cpp pins them): the file and the log line.
    EXPECT_EQ(leerArchivo(s / "placas.json"), placasLegible(placas));
    EXPECT_EQ(lineasLog(s.dir), std::vector<std::string>{"placas: " + placasCompacto(placas)});
    EXPECT_EQ(nombresEn(s.dir), soloLogYLista);
}

TEST_F(Inventario, SinPlacasEscribeUnaListaVaciaYSigue) {
    escribirArchivo(s / "placas.json", "[{\"viejo\": true}]");
    EXPECT_TRUE(tomarInventario(s.dir).empty());
    EXPECT_EQ(leerArchivo(s / "placas.json"), "[]");
    EXPECT_EQ(lineasLog(s.dir), std::vector<std::string>{"placas: []"});
}

TEST_F(Inventario, SiNoPuedeEscribirIgualDevuelveLaLista) {
    prueba::falso().placas = {{.indice = 0, .nombre = "A", .memoriaMb = 1, .software = false}};
    // A folder in the way of the file: the rename fails whatever the user's rights.
    fs::create_directories(s / "placas.json" / "dentro");
    EXPECT_EQ(tomarInventario(s.dir).size(), 1u);
    auto lineas = lineasLog(s.dir);
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_TRUE(lineas[0].starts_with("no pude escribir placas.json: ")) << lineas[0];
    EXPECT_TRUE(lineas[1].starts_with("placas: ")) << lineas[1];
    // The temporary file that could not be renamed is gone too.
    EXPECT_EQ(nombresEn(s.dir), soloLogYLista);
}
