// The command table checks arguments against each command's declaration before its body runs.
#include <gtest/gtest.h>

#include "lib/comandos_tabla.hpp"

namespace lumbaro {
namespace {

using nlohmann::json;

struct TablaDePrueba : ::testing::Test {
    std::vector<std::string> corridos;
    TablaComandos tabla;
    void SetUp() override {
        auto registrar = [this](std::string nombre) {
            return [this, nombre](const json& a) -> std::expected<json, std::string> {
                corridos.push_back(nombre + " " + a.dump());
                return a;
            };
        };
        tabla = {
            {"foto",
             {},
             [](const json&) -> std::expected<json, std::string> {
                 return json{{"b", 1}, {"a", "ñ"}};
             }},
            {"pausar", {{"si", TipoJson::booleano}}, registrar("pausar")},
            {"ver", {{"vista", TipoJson::texto}}, registrar("ver")},
            {"abrir_panel", {{"ruta", TipoJson::texto, true}}, registrar("abrir_panel")},
            {"guardar_ajuste",
             {{"clave", TipoJson::texto}, {"valor", TipoJson::cualquiera}},
             [this](const json& a) -> std::expected<json, std::string> {
                 corridos.push_back("guardar_ajuste " + a.dump());
                 if (a["clave"] == "mala") return std::unexpected("clave desconocida: mala");
                 return nullptr;
             }},
            {"medir",
             {{"n", TipoJson::numero}, {"o", TipoJson::objeto}, {"l", TipoJson::lista}},
             registrar("medir")},
            {"roto",
             {},
             [](const json&) -> std::expected<json, std::string> {
                 throw std::runtime_error("sin memoria");
             }},
        };
    }
};

TEST_F(TablaDePrueba, ArgumentosValidosCorrenElCuerpo) {
    struct Caso {
        std::string comando, argumentos, resultado;
    } casos[] = {
        {"foto", "", R"({"a":"ñ","b":1})"},
        {"foto", "null", R"({"a":"ñ","b":1})"},
        {"pausar", R"({"si":true})", R"({"si":true})"},
        {"pausar", R"({"si":false,"extra":3})", R"({"extra":3,"si":false})"},
        {"abrir_panel", "{}", "{}"},
        {"abrir_panel", R"({"ruta":null})", R"({"ruta":null})"},
        {"abrir_panel", R"({"ruta":"/x"})", R"({"ruta":"/x"})"},
        {"guardar_ajuste", R"({"clave":"k","valor":null})", "null"},
        {"guardar_ajuste", R"({"clave":"k","valor":[1,{"a":2}]})", "null"},
        {"medir", R"({"n":1.5,"o":{},"l":[]})", R"({"l":[],"n":1.5,"o":{}})"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando + " " + c.argumentos);
        auto r = despachar(tabla, c.comando, c.argumentos);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.resultado);
    }
}

TEST_F(TablaDePrueba, ArgumentosInvalidosNombranArgumentoYComandoYNoCorrenElCuerpo) {
    struct Caso {
        std::string comando, argumentos, mensaje;
    } casos[] = {
        {"nada", "{}", "comando desconocido: nada"},
        {"pausar", "{}", "falta el argumento si del comando pausar"},
        {"pausar", R"({"si":"true"})", "el argumento si del comando pausar debe ser un booleano"},
        {"pausar", R"({"si":null})", "el argumento si del comando pausar debe ser un booleano"},
        {"ver", R"({"vista":3})", "el argumento vista del comando ver debe ser un texto"},
        {"abrir_panel", R"({"ruta":5})",
         "el argumento ruta del comando abrir_panel debe ser un texto"},
        {"guardar_ajuste", R"({"clave":"k"})",
         "falta el argumento valor del comando guardar_ajuste"},
        {"guardar_ajuste", R"({"valor":1})", "falta el argumento clave del comando guardar_ajuste"},
        {"medir", R"({"n":"1","o":{},"l":[]})",
         "el argumento n del comando medir debe ser un número"},
        {"medir", R"({"n":1,"o":[],"l":[]})",
         "el argumento o del comando medir debe ser un objeto"},
        {"medir", R"({"n":1,"o":{},"l":{}})",
         "el argumento l del comando medir debe ser una lista"},
        {"pausar", "[true]", "los argumentos del comando pausar no son un objeto JSON"},
        {"pausar", "{si:", "los argumentos del comando pausar no son JSON válido"},
        {"medir", R"({"n":1,"o":{},"l":)" + std::string(300, '[') + std::string(300, ']') + "}",
         "los argumentos del comando medir no son JSON válido"},
        {"pausar", "\xEF\xBB\xBF{\"si\":true}",
         "los argumentos del comando pausar no son JSON válido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando + " " + c.argumentos);
        auto r = despachar(tabla, c.comando, c.argumentos);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.mensaje);
    }
    EXPECT_TRUE(corridos.empty()) << ::testing::PrintToString(corridos);
}

TEST_F(TablaDePrueba, LosFallosDelCuerpoLleganALaPagina) {
    EXPECT_EQ(despachar(tabla, "guardar_ajuste", R"({"clave":"mala","valor":1})").error(),
              "clave desconocida: mala");
    EXPECT_EQ(despachar(tabla, "roto", "{}").error(), "el comando roto falló: sin memoria");
}

TEST_F(TablaDePrueba, ElManejadorUsaLaTabla) {
    auto manejador = manejadorDe(tabla);
    EXPECT_EQ(manejador("pausar", R"({"si":true})").value(), R"({"si":true})");
    EXPECT_FALSE(manejador("pausar", "{}"));
}

}  // namespace
}  // namespace lumbaro
