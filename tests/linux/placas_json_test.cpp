// The adapter helper's output format.
#include "plataforma/linux/placas_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/placa.hpp"

using namespace lumbaro::plataforma;

TEST(PlacasJson, NombreLimpio) {
    const std::string largo128 = std::string(127, 'a') + "é";  // 128 characters, 129 bytes
    struct Caso {
        const char* nombre;
        std::string bruto;
        std::string esperado;
    } casos[] = {
        {"rodeado de espacios", "  \tGeForce RTX 4060 \n ", "GeForce RTX 4060"},
        {"hasta el primer NUL", std::string("Intel\0basura", 12), "Intel"},
        {"UTF-8 inválido", "Placa \xff\xfe X", "Placa \xEF\xBF\xBD\xEF\xBF\xBD X"},
        {"secuencia cortada al final", "Placa \xc3", "Placa \xEF\xBF\xBD"},
        {"128 caracteres quedan", largo128, largo128},
        {"más de 128 se cortan", largo128 + "xyz", largo128},
        {"se recorta después de cortar", std::string(127, 'b') + " z", std::string(127, 'b')},
        {"espacio Unicode",
         "\xE3\x80\x80"
         "Arc\xC2\xA0",
         "Arc"},
        {"sólo espacios", "   ", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(limpiarNombre(c.bruto), c.esperado) << c.nombre;
}

TEST(PlacasJson, ListaDesdeJsonDejaFueraLoQueNoTieneLaForma) {
    auto placas = placasDelAyudante(R"([
        {"indice": 0, "nombre": " A ", "memoriaMb": 1, "software": false},
        {"indice": -1, "nombre": "negativo", "memoriaMb": 1, "software": false},
        {"indice": 4294967296, "nombre": "muy grande", "memoriaMb": 1, "software": false},
        {"indice": 1.0, "nombre": "fraccion", "memoriaMb": 1, "software": false},
        {"indice": 3, "nombre": 7, "memoriaMb": 1, "software": false},
        {"indice": 4, "nombre": "sin memoria", "software": false},
        {"indice": 5, "nombre": "software texto", "memoriaMb": 1, "software": "true"},
        "no es objeto",
        {"indice": 7, "nombre": "B", "memoriaMb": 18446744073709551615, "software": true}
    ])");
    std::vector<Placa> esperado{
        {.indice = 0, .nombre = "A", .memoriaMb = 1, .software = false},
        {.indice = 7, .nombre = "B", .memoriaMb = 18446744073709551615ull, .software = true}};
    EXPECT_EQ(placas, esperado);

    auto muchas = nlohmann::json::array();
    for (int i = 0; i < 20; ++i)
        muchas.push_back({{"indice", i}, {"nombre", "x"}, {"memoriaMb", 0}, {"software", false}});
    auto leidas = placasDelAyudante(muchas.dump());
    ASSERT_EQ(leidas.size(), 16u);
    EXPECT_EQ(leidas.back().indice, 15u);

    EXPECT_TRUE(placasDelAyudante("{}").empty());
    EXPECT_TRUE(placasDelAyudante("null").empty());
    EXPECT_TRUE(placasDelAyudante("[{\"indice\": 0,").empty());
}

TEST(PlacasJson, LoQueEscribeElAyudanteSeLeeIgual) {
    std::vector<Placa> placas{
        {.indice = 0, .nombre = "Radeon ñ", .memoriaMb = 8192, .software = false},
        {.indice = 3, .nombre = "llvmpipe", .memoriaMb = 2047, .software = true}};
    // The same text as the log's list (whose form placa_test.cpp pins), and read back whole.
    std::string texto = placasJson(placas);
    EXPECT_EQ(texto, lumbaro::placasCompacto(placas));
    EXPECT_EQ(placasDelAyudante(texto), placas);
}
