#include "actualizacion/version.hpp"

#include "actualizacion/actualizacion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace lumbaro::actualizacion {
namespace {

VersionSemantica v(std::string_view texto) {
    auto r = leerVersion(texto);
    EXPECT_TRUE(r.has_value()) << texto << ": " << (r ? "" : r.error());
    return r.value_or(VersionSemantica{});
}

TEST(VersionSemantica, LeeLasPartes) {
    const auto x = v("10.20.30-rc.1.x-y+exp.sha.5114f85");
    EXPECT_EQ(x.mayor, 10u);
    EXPECT_EQ(x.menor, 20u);
    EXPECT_EQ(x.parche, 30u);
    EXPECT_EQ(x.previa, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(x.compilacion, "exp.sha.5114f85");
    EXPECT_EQ(v("18446744073709551615.0.0").mayor, 18446744073709551615u);
}

TEST(VersionSemantica, RechazaLoQueNoEsSemver) {
    for (const auto* texto :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-", "1.2.3-01",
          "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", "1.2.-3", " 1.2.3", "1.2.3 ",
          "18446744073709551616.0.0", "a.b.c"}) {
        EXPECT_FALSE(leerVersion(texto).has_value()) << '"' << texto << '"';
    }
}

// The precedence example of Semantic Versioning 2.0, in ascending order, with a few more.
TEST(VersionSemantica, OrdenaPorPrecedencia) {
    const std::vector<std::string> ascendente = {
        "0.5.9",        "0.6.0-1",       "0.6.0-2",          "0.6.0-10",
        "0.6.0-alpha",  "0.6.0-alpha.1", "0.6.0-alpha.beta", "0.6.0-beta",
        "0.6.0-beta.2", "0.6.0-beta.11", "0.6.0-rc.1",       "0.6.0",
        "0.6.1",        "0.10.0",        "1.0.0-0",          "1.0.0",
        "2.0.0",        "10.0.0",
    };
    for (std::size_t i = 0; i < ascendente.size(); ++i)
        for (std::size_t j = 0; j < ascendente.size(); ++j)
            EXPECT_EQ(compararVersiones(v(ascendente[i]), v(ascendente[j])), i <=> j)
                << ascendente[i] << " frente a " << ascendente[j];
}

TEST(VersionSemantica, IgnoraLosDatosDeCompilacion) {
    EXPECT_EQ(compararVersiones(v("0.6.0+linux"), v("0.6.0")), std::strong_ordering::equal);
    EXPECT_EQ(compararVersiones(v("0.6.0-rc.1+b.2"), v("0.6.0-rc.1+b.1")),
              std::strong_ordering::equal);
    EXPECT_EQ(compararVersiones(v("0.6.0+zzz"), v("0.6.1+aaa")), std::strong_ordering::less);
}

TEST(VersionSemantica, ComparaNumerosMasLargosQueUnEntero) {
    EXPECT_EQ(
        compararVersiones(v("1.0.0-99999999999999999999999"), v("1.0.0-100000000000000000000000")),
        std::strong_ordering::less);
}

// What the installer is told for each installation mode; "--oculta" only matters where the
// installer starts the program afterwards without asking.
TEST(ArgumentosInstalador, CadaModoDaSusOpciones) {
    struct Caso {
        std::string_view modo;
        bool oculta;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"passive", false, {"/P"}}, {"passive", true, {"/P", "/OCULTA"}},
        {"quiet", false, {"/S"}},   {"quiet", true, {"/S"}},
        {"basicUi", false, {}},     {"basicUi", true, {}},
    };
    for (const auto& c : casos) {
        const auto r = argumentosInstalador(c.modo, c.oculta);
        ASSERT_TRUE(r.has_value()) << c.modo << ": " << r.error();
        EXPECT_EQ(*r, c.esperado) << c.modo << (c.oculta ? " oculta" : "");
    }
    for (std::string_view modo : {"", "Passive", "pasivo"}) {
        const auto r = argumentosInstalador(modo, false);
        ASSERT_FALSE(r.has_value()) << modo;
        EXPECT_NE(r.error().find("modo de instalación desconocido"), std::string::npos);
    }
}

}  // namespace
}  // namespace lumbaro::actualizacion
