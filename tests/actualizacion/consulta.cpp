#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "actualizacion/actualizacion.hpp"
#include "ayuda.hpp"
#include "base/config.hpp"
#include "servidor.hpp"

namespace lumbaro::actualizacion {
namespace {

using nlohmann::json;
using prueba::Servidor;
using prueba::SinProxy;
using prueba::VariableEntorno;
namespace fs = std::filesystem;

constexpr std::string_view rutaEsperada = "/api/escritorio/actualizacion/linux/x86_64/0.6.0";

class Consulta : public ::testing::Test {
  protected:
    SinProxy sinProxy;
    Servidor servidor;
    ConfigActualizacion configuracion{
        .endpoint = servidor.base() + std::string(config::rutaActualizacion),
        .clavePublica = configuracionPorDefecto().clavePublica,
        .modoInstalacion = "passive",
    };
};

TEST_F(Consulta, PideLaRutaDeEstaPlataformaComoJson) {
    servidor.responder(204, "");
    const auto r = buscarActualizacion(configuracion);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(r->has_value());

    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_TRUE(pedidos[0].ruta.ends_with(rutaEsperada)) << pedidos[0].ruta;
    EXPECT_EQ(pedidos[0].accept, "application/json");
    EXPECT_EQ(pedidos[0].agente, "lumbaro-actualizacion/" + std::string(config::version));
}

TEST(ConfiguracionPorDefecto, ApuntaAlServicio) {
    const auto c = configuracionPorDefecto();
    EXPECT_EQ(c.modoInstalacion, "passive");
    EXPECT_EQ(armarDireccion(c.endpoint, programaActual()),
              std::string(config::origen) + std::string(rutaEsperada));
}

TEST(ArmarDireccion, ReemplazaLosMarcadoresEnAmbasFormas) {
    const Programa deb{
        .objetivo = "linux", .arquitectura = "x86_64", .tipoInstalador = "deb", .version = "0.6.0"};
    const Programa sinTipo{.objetivo = "linux",
                           .arquitectura = "aarch64",
                           .tipoInstalador = "",
                           .version = "1.2.3-rc.1"};
    const struct {
        std::string endpoint;
        Programa programa;
        std::string esperada;
    } casos[] = {
        {"https://s/a/{{target}}/{{arch}}/{{current_version}}", deb,
         "https://s/a/linux/x86_64/0.6.0"},
        {"https://s/a/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D", deb,
         "https://s/a/linux/x86_64/0.6.0"},
        {"https://s/{{target}}-{{target}}?t={{bundle_type}}", deb, "https://s/linux-linux?t=deb"},
        {"https://s/{{arch}}/{{current_version}}", sinTipo, "https://s/aarch64/1.2.3-rc.1"},
        {"https://s/{{bundle_type}}", sinTipo, "https://s/{{bundle_type}}"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(armarDireccion(caso.endpoint, caso.programa), caso.esperada) << caso.endpoint;
}

// One row per answer of the service: what the check must make of it.
struct Caso {
    const char* nombre;
    int estado;
    std::string cuerpo;
    enum { Ninguna, Hay, Falla } esperado;
    std::string url = "";  // of the update found
};

void PrintTo(const Caso& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

json registro(const char* version) {
    return {{"version", version},
            {"notes", "Arreglos"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"url", "https://s/arriba.tar.gz"},
            {"signature", "c2ln"}};
}

json conPlataformas(json r, json plataformas) {
    r["platforms"] = std::move(plataformas);
    return r;
}

const json entradaLinux = {{"url", "https://s/linux.tar.gz"}, {"signature", "bGludXg="}};
const json entradaWindows = {{"url", "https://s/setup.exe"}, {"signature", "d2lu"}};

class Respuestas : public Consulta, public ::testing::WithParamInterface<Caso> {};

TEST_P(Respuestas, SeInterpretan) {
    const auto& caso = GetParam();
    servidor.responder(caso.estado, caso.cuerpo);
    const auto r = buscarActualizacion(configuracion);
    switch (caso.esperado) {
        case Caso::Falla:
            EXPECT_FALSE(r.has_value());
            break;
        case Caso::Ninguna:
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_FALSE(r->has_value()) << (*r)->version;
            break;
        case Caso::Hay:
            ASSERT_TRUE(r.has_value()) << r.error();
            ASSERT_TRUE(r->has_value());
            EXPECT_EQ((*r)->url, caso.url);
            break;
    }
    EXPECT_EQ(servidor.pedidos().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    DelServicio, Respuestas,
    ::testing::Values(
        Caso{"sin_novedad_204", 204, "", Caso::Ninguna},
        Caso{"no_encontrado_404", 404, registro("0.7.0").dump(), Caso::Falla},
        Caso{"error_500", 500, registro("0.7.0").dump(), Caso::Falla},
        Caso{"cuerpo_cortado", 200, R"({"version": "0.7.0", "url": )", Caso::Falla},
        Caso{"cuerpo_vacio", 200, "", Caso::Falla},
        Caso{"no_es_objeto", 200, "[\"0.7.0\"]", Caso::Falla},
        Caso{"sin_version", 200, R"({"url": "https://s/x", "signature": "c2ln"})", Caso::Falla},
        Caso{"version_no_semver", 200, registro("0.7").dump(), Caso::Falla},
        Caso{"notas_no_texto", 200,
             [] {
                 auto r = registro("0.7.0");
                 r["notes"] = 3;
                 return r.dump();
             }(),
             Caso::Falla},
        Caso{"misma_version", 200, registro("0.6.0").dump(), Caso::Ninguna},
        Caso{"misma_version_otra_compilacion", 200, registro("0.6.0+nocturna").dump(),
             Caso::Ninguna},
        Caso{"version_anterior", 200, registro("0.5.12").dump(), Caso::Ninguna},
        Caso{"previa_de_la_actual", 200, registro("0.6.0-rc.2").dump(), Caso::Ninguna},
        Caso{"previa_de_la_siguiente", 200, registro("0.6.1-beta.1").dump(), Caso::Hay,
             "https://s/arriba.tar.gz"},
        Caso{"mas_nueva_en_name", 200,
             R"({"name": "0.10.0", "url": "https://s/n.tar.gz", "signature": "c2ln"})", Caso::Hay,
             "https://s/n.tar.gz"},
        Caso{"creado_201", 201, registro("1.0.0").dump(), Caso::Hay, "https://s/arriba.tar.gz"},
        Caso{"con_plataformas", 200,
             conPlataformas(registro("0.7.0"),
                            {{"windows-x86_64", entradaWindows}, {"linux-x86_64", entradaLinux}})
                 .dump(),
             Caso::Hay, "https://s/linux.tar.gz"},
        Caso{"plataformas_sin_esta", 200,
             conPlataformas(registro("0.7.0"), {{"windows-x86_64", entradaWindows}}).dump(),
             Caso::Falla},
        Caso{"entrada_sin_firma", 200,
             conPlataformas(registro("0.7.0"),
                            {{"linux-x86_64", {{"url", "https://s/linux.tar.gz"}}}})
                 .dump(),
             Caso::Falla},
        Caso{"sin_url_arriba", 200, R"({"version": "0.7.0", "signature": "c2ln"})", Caso::Falla}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The check asks the endpoint and no one else: a redirection is an answer like any other, not a
// place to go (only the installer's download follows them).
TEST_F(Consulta, UnaRedireccionNoSeSigue) {
    servidor.responder([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/otra")
            res.set_content(registro("9.0.0").dump(), "application/json");
        else
            res.set_redirect(servidor.base() + "/otra");
    });
    const auto r = buscarActualizacion(configuracion);
    ASSERT_FALSE(r.has_value()) << "the redirection was followed";
    EXPECT_EQ(r.error(), "el servicio respondió 302");
    EXPECT_EQ(servidor.pedidos().size(), 1u);
}

TEST(LeerLanzamiento, PrefiereLaEntradaDelTipoDeInstalador) {
    Programa programa = programaActual();
    const auto cuerpo =
        conPlataformas(registro("0.7.0"),
                       {{"linux-x86_64", entradaLinux},
                        {"linux-x86_64-deb", {{"url", "https://s/l.deb"}, {"signature", "ZGVi"}}}})
            .dump();
    auto l = leerLanzamiento(cuerpo, programa);
    ASSERT_TRUE(l.has_value()) << l.error();
    EXPECT_EQ(l->url, "https://s/linux.tar.gz");

    programa.tipoInstalador = "deb";
    l = leerLanzamiento(cuerpo, programa);
    ASSERT_TRUE(l.has_value()) << l.error();
    EXPECT_EQ(l->url, "https://s/l.deb");
    EXPECT_EQ(l->firma, "ZGVi");
    EXPECT_EQ(l->version, "0.7.0");
    EXPECT_EQ(l->notas, "Arreglos");
    EXPECT_EQ(l->fecha, "2026-12-01T10:00:00Z");

    programa.tipoInstalador = "rpm";
    l = leerLanzamiento(cuerpo, programa);
    ASSERT_TRUE(l.has_value()) << l.error();
    EXPECT_EQ(l->url, "https://s/linux.tar.gz");
}

TEST(LeerLanzamiento, UnaRespuestaAnidadaSinFinNoEsJson) {
    auto cuerpo = registro("0.7.0");
    std::string texto = cuerpo.dump();
    texto.insert(texto.size() - 1, ",\"hondo\":" + std::string(300, '[') + std::string(300, ']'));
    auto l = leerLanzamiento(texto, programaActual());
    ASSERT_FALSE(l.has_value());
    EXPECT_EQ(l.error(), "la respuesta no es JSON");
}

TEST(SinServicio, FallaSinRespuesta) {
    SinProxy sinProxy;
    int puerto = 0;
    {
        Servidor cerrado;
        puerto = cerrado.puerto();
    }
    ConfigActualizacion configuracion = configuracionPorDefecto();
    configuracion.endpoint =
        "http://127.0.0.1:" + std::to_string(puerto) + std::string(config::rutaActualizacion);
    const auto r = buscarActualizacion(configuracion);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("no se pudo consultar"), std::string::npos) << r.error();
}

TEST_F(Consulta, UnServicioQueNoTerminaAgotaElPlazo) {
    // The fixture's server outlives this body, and on a loaded machine the request may reach
    // the handler only after the body has let go: the handler holds the brake itself.
    struct Freno {
        std::mutex m;
        std::condition_variable cv;
        bool soltar = false;
    };
    auto freno = std::make_shared<Freno>();
    servidor.responder([freno](const httplib::Request&, httplib::Response& res) {
        std::unique_lock bloqueo(freno->m);
        freno->cv.wait_for(bloqueo, std::chrono::seconds(20), [&] { return freno->soltar; });
        res.status = 200;
        res.set_content(registro("0.7.0").dump(), "application/json");
    });
    const auto r = buscarActualizacion(
        configuracion, programaActual(),
        {.conexion = std::chrono::seconds(5), .consulta = std::chrono::milliseconds(300)});
    {
        std::lock_guard bloqueo(freno->m);
        freno->soltar = true;
    }
    freno->cv.notify_all();
    EXPECT_FALSE(r.has_value());
}

// Curl takes the proxy from the usual variables: with one set, the request goes to it even
// for a host that does not resolve; without it, the same check cannot reach anything.
TEST_F(Consulta, UsaElProxySoloSiEstaConfigurado) {
    servidor.responder(204, "");
    configuracion.endpoint =
        "http://actualizacion.invalid" + std::string(config::rutaActualizacion);
    const Plazos plazos{.conexion = std::chrono::seconds(5), .consulta = std::chrono::seconds(10)};

    EXPECT_FALSE(buscarActualizacion(configuracion, programaActual(), plazos).has_value());
    EXPECT_TRUE(servidor.pedidos().empty());
    {
        VariableEntorno proxy("http_proxy", servidor.base().c_str());
        VariableEntorno ninguno("no_proxy", nullptr);
        VariableEntorno ninguno2("NO_PROXY", nullptr);
        const auto r = buscarActualizacion(configuracion, programaActual(), plazos);
        ASSERT_TRUE(r.has_value()) << r.error();
    }
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].destino, "http://actualizacion.invalid" + std::string(rutaEsperada));
}

}  // namespace
}  // namespace lumbaro::actualizacion
