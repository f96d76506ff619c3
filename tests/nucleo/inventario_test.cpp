#include "lib/inventario.hpp"

#include "comun/sandbox.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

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
    EXPECT_EQ(leerArchivo(s / "placas.json"),
              "[\n  {\n    \"indice\": 0,\n    \"nombre\": \"GeForce\",\n    \"memoriaMb\": 6144,\n"
              "    \"software\": false\n  },\n  {\n    \"indice\": 1,\n"
              "    \"nombre\": \"llvmpipe (LLVM 15.0.6, 256 bits)\",\n    \"memoriaMb\": 2048,\n"
              "    \"software\": true\n  }\n]");
    EXPECT_FALSE(fs::exists(s / "placas.tmp-app"));
    EXPECT_EQ(
        lineasLog(s.dir),
        std::vector<std::string>{
            "placas: [{\"indice\":0,\"nombre\":\"GeForce\",\"memoriaMb\":6144,\"software\":false},"
            "{\"indice\":1,\"nombre\":\"llvmpipe (LLVM 15.0.6, 256 bits)\",\"memoriaMb\":2048,"
            "\"software\":true}]"});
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
}
