// The bridge seen from a page: the test page runs its checks on load and reports each one
// through the "informe" command of the helper program.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "ayudantes/shell/proceso.hpp"
#include "ayudantes/shell/x11.hpp"
#include "comun/sandbox.hpp"

namespace lumbaro::pruebas {
namespace {

using nlohmann::json;

struct Puente : ::testing::Test {
    ServidorX pantalla{"1280x1024"};  // the window takes the focus: not on a shared display
    Hijo programa{{"--sin-instancia"}};

    // The page runs once a view is first shown.
    Puente() { programa.escribir("ver ventanita"); }

    // Rescans the whole output on each call and returns the first report of that name, or null
    // while there is none.
    json informe(const std::string& nombre) {
        for (const auto& linea : programa.todas()) {
            if (!linea.starts_with("informe ")) continue;
            json j = json::parse(linea.substr(8));
            if (j["nombre"] == nombre) return j;
        }
        return nullptr;
    }
    // Polls for up to 20 seconds and keeps the last result in r. On a time-out r is still null, so
    // callers test for that before reading fields.
    json esperarInforme(const std::string& nombre) {
        json r;
        esperarHasta([&] { return !(r = informe(nombre)).is_null(); }, std::chrono::seconds(20));
        return r;
    }
};

TEST_F(Puente, IdaYVueltaConservaElValor) {
    auto r = esperarInforme("ida_y_vuelta");
    ASSERT_FALSE(r.is_null()) << ::testing::PrintToString(programa.todas());
    EXPECT_TRUE(r["ok"]);
    EXPECT_EQ(r["detalle"], json::parse(R"({"a":1,"b":"ñ \"comillas\" </script>"})"));
}

TEST_F(Puente, LosRechazosLlevanElMensajeComoError) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> debeNombrar;
    } casos[] = {
        {"desconocido", {"no_existe"}},
        {"tipo_incorrecto", {"si", "tipado"}},
        {"falta", {"texto", "tipado"}},
        {"fallo_del_cuerpo", {"falló a propósito"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto r = esperarInforme(c.nombre);
        ASSERT_FALSE(r.is_null());
        EXPECT_TRUE(r["ok"]) << "not rejected with an Error";
        for (const auto& n : c.debeNombrar)
            EXPECT_NE(r["detalle"].get<std::string>().find(n), std::string::npos) << r["detalle"];
    }
    auto opcional = esperarInforme("opcional_nulo");
    EXPECT_TRUE(opcional["ok"]) << opcional["detalle"];
}

TEST_F(Puente, ElEventoLlegaACadaOyenteHastaQueSeDesuscribe) {
    auto r = esperarInforme("evento_dos_oyentes");
    ASSERT_FALSE(r.is_null());
    EXPECT_EQ(r["detalle"]["primero"], json::parse("[7,8]"));
    EXPECT_EQ(r["detalle"]["segundo"], json::parse("[7]"));

    // An event pushed from another thread, with quotes and markup in its payload.
    programa.escribir(R"(emitir vista "a'b\"</script>")");
    EXPECT_TRUE(programa.esperarLinea(R"(informe {"detalle":"a'b\"</script>","nombre":"vista")"));
}

TEST_F(Puente, LaPaginaNoLlegaALaRedNiSeVa) {
    auto r = esperarInforme("politica");
    ASSERT_FALSE(r.is_null());
    std::string vistas = r["detalle"].dump();
    for (const char* d : {"img-src", "script-src", "connect-src"})
        EXPECT_NE(vistas.find(d), std::string::npos) << d << " not enforced: " << vistas;
    auto sigue = esperarInforme("sigue_aqui");
    ASSERT_FALSE(sigue.is_null()) << "the link navigated the window away";
    EXPECT_TRUE(sigue["ok"]) << sigue["detalle"];
}

// Events pushed to the page keep nothing behind: the heap in use after a second batch of 3000
// is what it was after the first (a value kept per event, as a floating argument the engine
// never lets go of, shows as about 160 bytes each).
TEST_F(Puente, LosEventosNoDejanMemoriaRetenida) {
    ASSERT_FALSE(esperarInforme("evento_dos_oyentes").is_null());
    int tanda = 0;
    // One batch, then a "vista" the page reports: every event before it has been delivered.
    auto emitirTanda = [&](int n) -> std::optional<long long> {
        const std::string marca = "tanda" + std::to_string(++tanda);
        programa.escribir("emitir_varias " + std::to_string(n) + " nadie {\"x\":[1,2,3]}");
        programa.escribir("emitir vista \"" + marca + "\"");
        if (!programa.esperarLinea(R"(informe {"detalle":")" + marca + "\"",
                                   std::chrono::seconds(60)))
            return std::nullopt;
        const auto desde = programa.cuantasLineas();
        programa.escribir("memoria");
        auto linea = programa.esperarLinea("memoria ", std::chrono::seconds(20), desde);
        if (!linea) return std::nullopt;
        return std::stoll(linea->substr(8));
    };
    ASSERT_TRUE(emitirTanda(500));  // caches and the page's first work
    auto antes = emitirTanda(3000);
    auto despues = emitirTanda(3000);
    ASSERT_TRUE(antes && despues);
    const long long porEvento = (*despues - *antes) / 3000;
    std::printf("memoria retenida por evento: %lld bytes\n", porEvento);
    EXPECT_LT(porEvento, 40);
}

}  // namespace
}  // namespace lumbaro::pruebas
