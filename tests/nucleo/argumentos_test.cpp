#include <gtest/gtest.h>

#include "lib/argumentos.hpp"

using namespace lumbaro;

TEST(Banderas, ComparanArgumentosEnteros) {
    struct Caso {
        std::vector<std::string> args;
        bool salir, oculta;
    } casos[] = {
        {{"/usr/bin/lumbaro"}, false, false},
        {{"/usr/bin/lumbaro", "--salir"}, true, false},
        {{"/usr/bin/lumbaro", "--oculta", "otra"}, false, true},
        {{"--oculta"}, false, true},  // the program's own path counts too
        {{"lumbaro", "--SALIR", "--oculta=1", "-oculta", " --salir"}, false, false},
        {{"lumbaro", "--oculta", "--salir"}, true, true},
    };
    for (auto& c : casos) {
        auto b = leerBanderas(c.args);
        EXPECT_EQ(b.salir, c.salir);
        EXPECT_EQ(b.oculta, c.oculta);
    }
}

TEST(Nombre, VariableHostYRespaldo) {
    EXPECT_EQ(elegirNombre("OFICINA", std::string("host")), "OFICINA");
    EXPECT_EQ(elegirNombre("", std::string("host")), "");
    EXPECT_EQ(elegirNombre("mal\xff", std::string("host")), "host");
    EXPECT_EQ(elegirNombre(nullptr, std::string("café")), "café");
    EXPECT_EQ(elegirNombre(nullptr, std::string("\xc3")), "esta computadora");
    EXPECT_EQ(elegirNombre(nullptr, std::nullopt), "esta computadora");
}
