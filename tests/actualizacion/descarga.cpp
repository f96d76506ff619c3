/*
 * Checks that a downloaded installer is kept only when its minisign signature matches the
 * configured key. The fixture makes the keys, writes the installer to disk so it can be signed,
 * and runs a server whose paths hand it out directly or through redirections. What is served,
 * which path the release names and which signature it carries are set separately, so a test can
 * spoil one and leave the others good. Success leaves a single file in destino with the original
 * bytes; failure returns an error and leaves destino empty. The last test chains query, download
 * and installation step.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "actualizacion/actualizacion.hpp"
#include "ayuda.hpp"
#include "base/config.hpp"
#include "servidor.hpp"

namespace lumbaro::actualizacion {
namespace {

namespace fs = std::filesystem;

// Names only, without descending into subfolders. Directory order is unspecified, so comparing the
// list directly works just because the tests expect one entry at most. Turning a path into
// std::string implicitly compiles on POSIX, where paths are made of char.
std::vector<std::string> contenido(const fs::path& carpeta) {
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(carpeta)) nombres.push_back(e.path().filename());
    return nombres;
}

// A service that offers 0.7.0 with an installer signed by a fresh minisign key `a`; the
// program is built with that key. `b` is a second key it does not trust.
class Descarga : public ::testing::Test {
  protected:
    prueba::SinProxy sinProxy;
    // Holds the keys, the signed original, its signatures and the script's marker file. They stay
    // out of destino so that tests can demand an exact content there.
    prueba::CarpetaTemporal claves;
    prueba::CarpetaTemporal destino;
    prueba::ClaveMinisign a = prueba::ClaveMinisign::generar(claves.dir, "a");
    prueba::ClaveMinisign b = prueba::ClaveMinisign::generar(claves.dir, "b");
    fs::path original = claves.dir / "lumbaro-0.7.0.bin";
    // A shell script, so a test can tell whether anything ran it.
    std::string instalador = "#!/bin/sh\ntouch '" + (claves.dir / "ejecutado").string() + "'\n" +
                             std::string(50000, '#');
    prueba::Servidor servidor;
    prueba::PuertoMudo mudo;  // where a redirection to another scheme would connect
    // Depends on servidor for the address and on a for the key, so both must be declared above it.
    ConfigActualizacion configuracion{
        .endpoint = servidor.base() + std::string(config::rutaActualizacion),
        .clavePublica = a.texto(),
        .modoInstalacion = "passive",
    };

    // minisign signs a file, not a string, so the original has to be on disk before any test calls
    // firmar.
    void SetUp() override { prueba::escribirArchivo(original, instalador); }

    // Serves `cuerpo` as the installer at /descargas/instalador, the other paths as redirects.
    void servir(std::string cuerpo) {
        // The body is captured by copy because the handler is still called after servir returns.
        // Calling servir again gives the server a new body, which is how the failure table changes
        // what is served.
        servidor.responder([this, cuerpo](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/descargas/instalador")
                res.set_content(cuerpo, "application/octet-stream");
            else if (req.path == "/mover")
                res.set_redirect(servidor.base() + "/descargas/instalador");
            else if (req.path == "/bucle")
                res.set_redirect(servidor.base() + "/bucle");
            else if (req.path.starts_with("/saltos/")) {
                // /saltos/N reaches the installer after N redirections.
                const int n = std::stoi(req.path.substr(8));
                // /saltos/3 leads to /saltos/2, then /saltos/1, then the installer: three
                // redirections.
                res.set_redirect(n <= 1 ? servidor.base() + "/descargas/instalador"
                                        : servidor.base() + "/saltos/" + std::to_string(n - 1));
            } else if (req.path == "/a-ftp")
                res.set_redirect("ftp://127.0.0.1:" + std::to_string(mudo.puerto()) +
                                 "/instalador");
            else
                res.status = 404;
        });
    }
    // Only the path and the signature vary. The signature is taken as given, so a test can pass
    // one that does not fit the served bytes.
    Lanzamiento lanzamiento(const std::string& ruta, std::string firma) const {
        return {.version = "0.7.0",
                .notas = "",
                .fecha = "",
                .url = servidor.base() + ruta,
                .firma = std::move(firma)};
    }
};

TEST_F(Descarga, DejaElInstaladorSoloSiLaFirmaEsValida) {
    servir(instalador);
    // Covers both minisign formats: the default one, which signs a hash of the file, and the
    // legacy one, which signs the file itself. The second round downloads into the same folder, so
    // it also shows that an installer already there is no obstacle.
    for (const bool legado : {false, true}) {
        const auto r = descargarYVerificar(
            configuracion, lanzamiento("/mover", a.firmar(original, legado)), destino.dir);
        ASSERT_TRUE(r.has_value()) << r.error();
        // The name is expected to be instalador although the release points at /mover and the
        // signed file is called lumbaro-0.7.0.bin.
        EXPECT_EQ(*r, destino.dir / "instalador");
        EXPECT_EQ(prueba::leerArchivo(*r), instalador);
        EXPECT_EQ(contenido(destino.dir), std::vector<std::string>{"instalador"});
    }
}

TEST_F(Descarga, UnaFallaNoDejaNadaNiEjecutaNada) {
    auto volteado = instalador;
    // Changes one bit in the padding, turning a '#' (0x23) into 0x03. The length stays the same,
    // so a size check alone would not notice.
    volteado[volteado.size() - 10] ^= 0x20;
    const auto buena = a.firmar(original);
    // A genuine signature over the right bytes, made by the wrong key: it must fail because of who
    // signed, not because of the content.
    const auto deOtraClave = b.firmar(original);
    ConfigActualizacion otraClave = configuracion;
    otraClave.clavePublica = b.texto();
    ConfigActualizacion claveRota = configuracion;
    claveRota.clavePublica = "no es una clave";

    // Every row has a single thing wrong. In the redirection rows the installer, signature and key
    // are all good, so only the redirections can cause the error.
    const struct {
        const char* nombre;
        std::string servido;
        std::string ruta;
        std::string firma;
        const ConfigActualizacion& config;
    } casos[] = {
        {"byte volteado", volteado, "/descargas/instalador", buena, configuracion},
        {"firma de otra clave", instalador, "/descargas/instalador", deOtraClave, configuracion},
        {"clave de otra firma", instalador, "/descargas/instalador", buena, otraClave},
        {"no encontrado", instalador, "/no-esta", buena, configuracion},
        {"redirecciones sin fin", instalador, "/bucle", buena, configuracion},
        {"seis redirecciones", instalador, "/saltos/6", buena, configuracion},
        {"redirección a ftp", instalador, "/a-ftp", buena, configuracion},
        {"firma que no es minisign", instalador, "/descargas/instalador", "c2ln", configuracion},
        {"clave configurada rota", instalador, "/descargas/instalador", buena, claveRota},
    };
    for (const auto& caso : casos) {
        servir(caso.servido);
        const auto r =
            descargarYVerificar(caso.config, lanzamiento(caso.ruta, caso.firma), destino.dir);
        EXPECT_FALSE(r.has_value()) << caso.nombre;
        // The rows share the folder, so a leftover, even a partial download, would be caught in
        // its own row and again in those after it.
        EXPECT_TRUE(contenido(destino.dir).empty()) << caso.nombre;
    }
    // The script creates this file when run, so its absence shows that no row executed the
    // download.
    EXPECT_FALSE(fs::exists(claves.dir / "ejecutado"));
    // An error alone would not prove much for the ftp row, since a followed redirection could fail
    // too; the count shows that no connection was even opened.
    EXPECT_EQ(mudo.conexiones(), 0) << "a redirection to ftp was followed";
}

// The accepted side of the limit; /saltos/6 in the table above is the first count refused.
TEST_F(Descarga, SigueHastaCincoRedirecciones) {
    servir(instalador);
    const auto r = descargarYVerificar(configuracion, lanzamiento("/saltos/5", a.firmar(original)),
                                       destino.dir);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(prueba::leerArchivo(*r), instalador);
}

// The whole chain against the service, as a check would run it if anything started one.
TEST_F(Descarga, DeLaConsultaAlInstaladorVerificado) {
    const auto firma = a.firmar(original);
    servidor.responder([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/descargas/instalador") {
            res.set_content(instalador, "application/octet-stream");
            return;
        }
        // Sent for any path but the installer's, so the query's versioned path need not be
        // repeated here. The record has no address or signature at the top level: the platform
        // entry is enough.
        nlohmann::json registro = {
            {"version", "0.7.0"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", servidor.base() + "/descargas/instalador"}, {"signature", firma}}}}}};
        res.set_content(registro.dump(), "application/json");
    });
    const auto encontrado = buscarActualizacion(configuracion);
    ASSERT_TRUE(encontrado.has_value()) << encontrado.error();
    ASSERT_TRUE(encontrado->has_value());
    // Uses the release exactly as the query returned it, so the address and signature must survive
    // the trip through the record.
    const auto archivo = descargarYVerificar(configuracion, **encontrado, destino.dir);
    ASSERT_TRUE(archivo.has_value()) << archivo.error();
    EXPECT_EQ(prueba::leerArchivo(*archivo), instalador);

    // Linux has no installer step: it says so and leaves the verified file alone, unrun.
    fs::permissions(*archivo, fs::perms::owner_exec, fs::perm_options::add);
    // With the execute bit just set, a missing marker file below means that nobody launched the
    // installer, not that the system refused to.
    const auto instalado = instalarActualizacion(configuracion, *archivo);
    ASSERT_FALSE(instalado.has_value());
    EXPECT_NE(instalado.error().find("no tiene paso de instalación"), std::string::npos);
    EXPECT_FALSE(fs::exists(claves.dir / "ejecutado"));
    EXPECT_EQ(prueba::leerArchivo(*archivo), instalador);
}

}  // namespace
}  // namespace lumbaro::actualizacion
