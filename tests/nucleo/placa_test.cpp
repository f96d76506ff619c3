#include "lib/placa.hpp"

#include <gtest/gtest.h>

using namespace lumbaro;

TEST(Placa, ListaLegibleYCompactaConSusMiembrosEnOrden) {
    std::vector<Placa> placas{
        {.indice = 0, .nombre = "Radeon ñ", .memoriaMb = 8192, .software = false},
        {.indice = 2, .nombre = "llvmpipe", .memoriaMb = 2047, .software = true}};
    EXPECT_EQ(placasLegible(placas),
              "[\n"
              "  {\n"
              "    \"indice\": 0,\n"
              "    \"nombre\": \"Radeon ñ\",\n"
              "    \"memoriaMb\": 8192,\n"
              "    \"software\": false\n"
              "  },\n"
              "  {\n"
              "    \"indice\": 2,\n"
              "    \"nombre\": \"llvmpipe\",\n"
              "    \"memoriaMb\": 2047,\n"
              "    \"software\": true\n"
              "  }\n"
              "]");
    EXPECT_EQ(placasCompacto(placas),
              "[{\"indice\":0,\"nombre\":\"Radeon ñ\",\"memoriaMb\":8192,\"software\":false},"
              "{\"indice\":2,\"nombre\":\"llvmpipe\",\"memoriaMb\":2047,\"software\":true}]");
    EXPECT_EQ(placasLegible({}), "[]");
    EXPECT_EQ(placasCompacto({}), "[]");
}
