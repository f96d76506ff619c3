// What the facility asks of the connection itself: a certificate the system trusts, issued for
// the host asked for, and time-outs that end a connection or a transfer that hangs.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "actualizacion/actualizacion.hpp"
#include "ayuda.hpp"
#include "base/config.hpp"
#include "comun/montaje.hpp"
#include "servidor.hpp"

namespace lumbaro::actualizacion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::Certificado;
using prueba::Servidor;

ConfigActualizacion configuracionPara(const std::string& base) {
    auto c = configuracionPorDefecto();
    c.endpoint = base + std::string(config::rutaActualizacion);
    return c;
}

std::string resultado(const std::expected<std::optional<Lanzamiento>, std::string>& r) {
    return r ? std::string("respondido") : r.error();
}

TEST(Certificados, UnCertificadoQueNadieAvalaSeRechaza) {
    prueba::SinProxy sinProxy;
    prueba::CarpetaTemporal carpeta;
    const auto propio = Certificado::generar(carpeta.dir, "propio", "IP:127.0.0.1,DNS:localhost");
    Servidor servidor(&propio);
    servidor.responder(204, "");
    const auto r = buscarActualizacion(configuracionPara(servidor.base()));
    EXPECT_NE(resultado(r), "respondido");
    EXPECT_TRUE(servidor.pedidos().empty());
}

// With the certificate made the system's only trusted one (in a mount namespace of the test's
// own, over curl's certificate folder), it is accepted for the host it names and refused for
// any other.
TEST(Certificados, UnCertificadoAvaladoValeSoloParaSuNombre) {
    prueba::SinProxy sinProxy;
    prueba::CarpetaTemporal carpeta;
    const char* cainfo = curl_version_info(CURLVERSION_NOW)->cainfo;
    if (!cainfo || !fs::is_directory(fs::path(cainfo).parent_path()))
        GTEST_SKIP() << "curl has no certificate folder of its own to replace";
    const fs::path confiables = cainfo;
    const struct {
        const char* nombre;
        const char* nombres;
        bool acepta;
    } casos[] = {
        {"su nombre", "IP:127.0.0.1", true},
        {"otro nombre", "DNS:actualizacion.invalid", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto certificado = Certificado::generar(carpeta.dir, c.nombre, c.nombres);
        Servidor servidor(&certificado);
        servidor.responder(204, "");
        const auto m = pruebas::enMontajePropio(
            confiables.parent_path(),
            [&] {
                std::error_code ec;
                return pruebas::montarVacio(confiables.parent_path()) &&
                       fs::copy_file(certificado.certificado, confiables, ec);
            },
            [&] { return resultado(buscarActualizacion(configuracionPara(servidor.base()))); });
        if (!m.negado.empty()) GTEST_SKIP() << m.negado;
        ASSERT_TRUE(m.resultado) << m.resultado.error();
        const auto& r = m.resultado;
        EXPECT_EQ(*r == "respondido", c.acepta) << *r;
        EXPECT_EQ(servidor.pedidos().size(), c.acepta ? 1u : 0u);
    }
}

// A host that never takes the connection: the connection's own time-out ends the check, long
// before the check's.
TEST(Plazos, LaConexionQueNoSeEstableceVenceASuPlazo) {
    prueba::SinProxy sinProxy;
    prueba::PuertoMudo mudo;
    mudo.llenar();
    const auto inicio = std::chrono::steady_clock::now();
    const auto r =
        buscarActualizacion(configuracionPara("http://127.0.0.1:" + std::to_string(mudo.puerto())),
                            programaActual(), {.conexion = 300ms, .consulta = 60s});
    EXPECT_FALSE(r.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);
}

// An installer that stops arriving halfway: the download's time-out ends it and nothing is left.
TEST(Plazos, UnaDescargaQueSeDetieneVenceYNoDejaNada) {
    prueba::SinProxy sinProxy;
    prueba::CarpetaTemporal destino;
    prueba::CarpetaTemporal claves;
    const auto clave = prueba::ClaveMinisign::generar(claves.dir, "a");
    prueba::escribirArchivo(claves / "instalador", std::string(1 << 20, 'x'));
    auto configuracion = configuracionPorDefecto();
    configuracion.clavePublica = clave.texto();
    const Lanzamiento lanzamiento{.version = "0.7.0",
                                  .notas = "",
                                  .fecha = "",
                                  .url = "",
                                  .firma = clave.firmar(claves / "instalador")};
    std::mutex m;
    std::condition_variable cv;
    bool soltar = false;
    Servidor servidor;
    servidor.responder([&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1 << 20, "application/octet-stream",
                                 [&](std::size_t desde, std::size_t, httplib::DataSink& salida) {
                                     if (desde == 0)
                                         return salida.write(std::string(1000, 'x').data(), 1000);
                                     std::unique_lock bloqueo(m);
                                     cv.wait_for(bloqueo, 60s, [&] { return soltar; });
                                     return false;
                                 });
    });
    const auto inicio = std::chrono::steady_clock::now();
    Lanzamiento desdeAqui = lanzamiento;
    desdeAqui.url = servidor.base() + "/instalador";
    const auto r = descargarYVerificar(configuracion, desdeAqui, destino.dir,
                                       {.conexion = 10s, .consulta = 60s, .descarga = 500ms});
    const auto duracion = std::chrono::steady_clock::now() - inicio;
    {
        std::lock_guard bloqueo(m);
        soltar = true;
    }
    cv.notify_all();
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(servidor.pedidos().size(), 1u) << (r ? "" : r.error());
    EXPECT_LT(duracion, 30s);
    EXPECT_TRUE(fs::is_empty(destino.dir));
}

}  // namespace
}  // namespace lumbaro::actualizacion
