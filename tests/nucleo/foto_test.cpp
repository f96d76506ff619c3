#include "lib/foto.hpp"

#include <gtest/gtest.h>

using namespace lumbaro;
using nlohmann::json;

namespace {

Foto ejemplo() {
    Foto f;
    f.estado = json::parse(R"({"pid": 42, "estado": "trabajando", "avance": 0.5,
                               "trabajo": {"clip": 2, "clips": 6, "etapas": [1, 2.5, "x"]}})");
    f.vivo = true;
    f.habilitado = true;
    f.primeraVez = false;
    f.nombre = "mi \"pc\"";
    f.ajustes = json::parse(R"({"soloConCargador": true, "calidad": "alta"})");
    f.iniciarConWindows = true;
    f.version = "0.6.0";
    f.placas = {{.indice = 0, .nombre = "llvmpipe", .memoriaMb = 2048, .software = true}};
    return f;
}

}  // namespace

TEST(Foto, SerializaLasOnceClavesEnOrdenYLasDeAdentroOrdenadas) {
    EXPECT_EQ(serializarFoto(ejemplo()),
              R"({"estado":{"avance":0.5,"estado":"trabajando","pid":42,)"
              R"("trabajo":{"clip":2,"clips":6,"etapas":[1,2.5,"x"]}},)"
              R"("vivo":true,"faltaAlta":false,"pausado":false,"habilitado":true,)"
              R"("primeraVez":false,"nombre":"mi \"pc\"",)"
              R"("ajustes":{"calidad":"alta","soloConCargador":true},"iniciarConWindows":true,)"
              R"("version":"0.6.0",)"
              R"("placas":[{"indice":0,"nombre":"llvmpipe","memoriaMb":2048,"software":true}]})");

    Foto vacia;
    vacia.ajustes = json::object();
    EXPECT_EQ(serializarFoto(vacia),
              R"({"estado":null,"vivo":false,"faltaAlta":false,"pausado":false,)"
              R"("habilitado":false,"primeraVez":false,"nombre":"","ajustes":{},)"
              R"("iniciarConWindows":false,"version":"","placas":[]})");
}

// The loop and the commands publish only a text that differs from the last one pushed, so the
// text must tell apart every change the page could show.
TEST(Foto, ElTextoDistingueElTipoDeNumero) {
    struct Caso {
        const char* a;
        const char* b;
        bool igual;
    } casos[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"1.5", "1.5", true},
        {"-1", "-1", true},
        {"-1", "18446744073709551615", false},
        {"0", "false", false},
        {"null", "{}", false},
        {"\"1\"", "1", false},
        {R"({"a": 1, "b": [1, 2]})", R"({"b": [1, 2], "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": null})", false},
        {R"({"a": 1})", R"({"b": 1})", false},
        {"[1, 2]", "[2, 1]", false},
        {"[1, 2]", "[1, 2, 3]", false},
        {R"({"x": {"y": [{"z": 3}]}})", R"({"x": {"y": [{"z": 3.0}]}})", false},
        {R"({"x": {"y": [{"z": 3}]}})", R"({"x": {"y": [{"z": 3}]}})", true},
    };
    for (const auto& c : casos) {
        Foto a = ejemplo(), b = ejemplo();
        a.estado = json::parse(c.a);
        b.estado = json::parse(c.b);
        EXPECT_EQ(serializarFoto(a) == serializarFoto(b), c.igual) << c.a << " / " << c.b;
        EXPECT_EQ(mismaFoto(a, b), c.igual) << c.a << " / " << c.b;
        a.ajustes = json::parse(c.a);
        b.ajustes = json::parse(c.b);
        b.estado = a.estado;
        EXPECT_EQ(mismaFoto(a, b), c.igual) << "ajustes " << c.a << " / " << c.b;
    }
    // Built in code a small number may be signed or unsigned; both are the same integer.
    Foto a = ejemplo(), b = ejemplo();
    a.estado = json(7);
    b.estado = json(7u);
    EXPECT_EQ(serializarFoto(a), serializarFoto(b));
}

// Each field changes the text, and the comparison the loop makes before it pushes sees it.
TEST(Foto, ElTextoCambiaConCadaCampo) {
    const std::string base = serializarFoto(ejemplo());
    EXPECT_EQ(base, serializarFoto(ejemplo()));
    EXPECT_TRUE(mismaFoto(ejemplo(), ejemplo()));
    std::vector<std::pair<const char*, void (*)(Foto&)>> cambios{
        {"estado hondo",
         [](Foto& f) {
             json e = f.estado.crudo;
             e["trabajo"]["etapas"][0] = 1.0;
             f.estado = e;
         }},
        {"estado null", [](Foto& f) { f.estado = EstadoLeido{}; }},
        {"vivo", [](Foto& f) { f.vivo = false; }},
        {"faltaAlta", [](Foto& f) { f.faltaAlta = true; }},
        {"pausado", [](Foto& f) { f.pausado = true; }},
        {"habilitado", [](Foto& f) { f.habilitado = false; }},
        {"primeraVez", [](Foto& f) { f.primeraVez = true; }},
        {"nombre", [](Foto& f) { f.nombre = "otra"; }},
        {"ajustes", [](Foto& f) { f.ajustes["calidad"] = "baja"; }},
        {"ajustes vacíos", [](Foto& f) { f.ajustes = json::object(); }},
        {"iniciarConWindows", [](Foto& f) { f.iniciarConWindows = false; }},
        {"version", [](Foto& f) { f.version = "0.6.1"; }},
        {"placas", [](Foto& f) { f.placas[0].memoriaMb = 2047; }},
        {"sin placas", [](Foto& f) { f.placas.clear(); }},
    };
    for (auto& [nombre, cambiar] : cambios) {
        Foto otra = ejemplo();
        cambiar(otra);
        EXPECT_NE(base, serializarFoto(otra)) << nombre;
        EXPECT_FALSE(mismaFoto(ejemplo(), otra)) << nombre;
        EXPECT_FALSE(mismaFoto(otra, ejemplo())) << nombre;
    }
    // Not in the text, but a snapshot of its own all the same: the page's readers differ.
    Foto otra = ejemplo();
    otra.desconectando = true;
    EXPECT_EQ(base, serializarFoto(otra));
    EXPECT_FALSE(mismaFoto(ejemplo(), otra));
}

TEST(Foto, PideAltaPorLaBanderaOPorElTrabajador) {
    struct Caso {
        const char* nombre;
        bool faltaAlta;
        const char* estado;
        bool pide;
    } casos[] = {
        {"the supervisor waits", true, "null", true},
        {"the worker waits", false, R"({"estado": "esperando_alta"})", true},
        {"another state", false, R"({"estado": "trabajando"})", false},
        {"no state", false, "null", false},
        {"a state word of another type", false, R"({"estado": ["esperando_alta"]})", false},
    };
    for (const auto& c : casos) {
        Foto f;
        f.faltaAlta = c.faltaAlta;
        f.estado = json::parse(c.estado);
        EXPECT_EQ(f.pideAlta(), c.pide) << c.nombre;
    }
}
