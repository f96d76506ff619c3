// The update facility as built for Windows: WinHTTP against a loopback server in the test
// process, and the signature check with the cross-built libsodium on files signed by the real
// minisign before the run.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "actualizacion/actualizacion.hpp"
#include "actualizacion/firma.hpp"
#include "windows/servidor_http.hpp"

namespace lumbaro::actualizacion {
namespace {

namespace fs = std::filesystem;

std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string aBase64(std::string_view bytes) {
    std::string texto(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
    sodium_bin2base64(texto.data(), texto.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    texto.resize(texto.size() - 1);
    return texto;
}

const fs::path dirFirmas = LUMBARO_DIR_FIRMAS;

struct CarpetaTemporal {
    fs::path dir;
    CarpetaTemporal() {
        std::random_device azar;
        do dir = fs::temp_directory_path() / ("lumbaro-act-" + std::to_string(azar()));
        while (!fs::create_directory(dir));
    }
    ~CarpetaTemporal() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

using Servidor = pruebas::ServidorHttp;
using pruebas::PedidoHttp;
using pruebas::RespuestaHttp;

const Programa programa{
    .objetivo = "windows", .arquitectura = "x86_64", .tipoInstalador = "", .version = "0.6.0"};

Plazos plazosCortos() {
    return {.conexion = std::chrono::milliseconds(3000),
            .consulta = std::chrono::milliseconds(10000),
            .descarga = std::chrono::milliseconds(20000)};
}

TEST(FirmaWindows, LosDosFormatosDeMinisignSeVerificanConLaClaveQueFirmo) {
    auto a = leerClavePublica(aBase64(leer(dirFirmas / "a.pub")));
    auto b = leerClavePublica(aBase64(leer(dirFirmas / "b.pub")));
    ASSERT_TRUE(a && b);
    const std::string datos = leer(dirFirmas / "instalador");
    ASSERT_GE(datos.size(), 64u * 1024) << "the legacy form must be checked on a large file";
    for (const char* nombre : {"instalador.ed.minisig", "instalador.legado.minisig"}) {
        auto firma = leerFirma(aBase64(leer(dirFirmas / nombre)));
        ASSERT_TRUE(firma) << nombre;
        EXPECT_TRUE(verificarArchivo(*a, *firma, dirFirmas / "instalador")) << nombre;
        EXPECT_FALSE(verificarDatos(*b, *firma, datos)) << nombre;
        std::string tocado = datos;
        tocado[tocado.size() / 2] ^= 1;
        EXPECT_FALSE(verificarDatos(*a, *firma, tocado)) << nombre;
    }
}

TEST(ConsultaWindows, PideLaDireccionDeWindowsConJsonYSuAgente) {
    Servidor s;
    s.responder(204, "");
    ConfigActualizacion c = configuracionPorDefecto();
    c.endpoint = s.base() + "/api/escritorio/actualizacion/{{target}}/{{arch}}/{{current_version}}";
    auto r = buscarActualizacion(c, programaActual(), plazosCortos());
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    ASSERT_EQ(s.pedidos().size(), 1u);
    EXPECT_EQ(s.pedidos()[0].ruta, "/api/escritorio/actualizacion/windows/x86_64/0.6.0");
    EXPECT_EQ(s.pedidos()[0].cabeceras["accept"], "application/json");
    EXPECT_EQ(s.pedidos()[0].cabeceras["user-agent"], "lumbaro-actualizacion/0.6.0");
}

TEST(ConsultaWindows, LasRespuestasDelServicio) {
    Servidor s;
    ConfigActualizacion c = configuracionPorDefecto();
    c.endpoint = s.base() + "/u/{{target}}";
    const std::string nueva =
        R"({"version":"0.7.0","notes":"n","platforms":{"windows-x86_64":{"url":"http://x/i","signature":"c2ln"}}})";

    s.responder(404, "no");
    EXPECT_FALSE(buscarActualizacion(c, programa, plazosCortos()));

    s.responder(200, R"({"version":"0.6.0","url":"http://x/i","signature":"c2ln"})");
    auto igual = buscarActualizacion(c, programa, plazosCortos());
    ASSERT_TRUE(igual) << igual.error();
    EXPECT_FALSE(*igual);

    s.responder(200, nueva);
    auto r = buscarActualizacion(c, programa, plazosCortos());
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->version, "0.7.0");
    EXPECT_EQ((*r)->url, "http://x/i");

    s.responder(200, "{no es json");
    EXPECT_FALSE(buscarActualizacion(c, programa, plazosCortos()));

    // A large body arrives whole, in many pieces.
    std::string grande = R"({"version":"0.7.0","notes":")" + std::string(300'000, 'x') +
                         R"(","url":"http://x/i","signature":"c2ln"})";
    s.responder(200, grande);
    auto g = buscarActualizacion(c, programa, plazosCortos());
    ASSERT_TRUE(g) << g.error();
    ASSERT_TRUE(*g);
    EXPECT_EQ((*g)->notas.size(), 300'000u);
}

TEST(ConsultaWindows, SinServidorEsUnErrorConElTextoDelSistema) {
    int puerto;
    {
        Servidor s;
        puerto = s.puerto();
    }
    ConfigActualizacion c = configuracionPorDefecto();
    c.endpoint = "http://127.0.0.1:" + std::to_string(puerto) + "/u";
    auto r = buscarActualizacion(c, programa, plazosCortos());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("no se pudo consultar"), std::string::npos) << r.error();
}

struct Descarga : ::testing::Test {
    Servidor s;
    CarpetaTemporal carpeta;
    std::string instalador = leer(dirFirmas / "instalador");
    ConfigActualizacion c = [] {
        ConfigActualizacion r = configuracionPorDefecto();
        r.clavePublica = aBase64(leer(dirFirmas / "a.pub"));
        return r;
    }();
    void SetUp() override {
        s.responder([this](const PedidoHttp& p) {
            if (p.ruta == "/viejo") return pruebas::redireccion("/descargas/instalador");
            if (p.ruta == "/descargas/instalador")
                return pruebas::respuesta(200, instalador, "application/octet-stream");
            return pruebas::respuesta(404, "no");
        });
    }
    Lanzamiento lanzamiento(std::string ruta, const char* firma) {
        return {.version = "0.7.0",
                .notas = "",
                .fecha = "",
                .url = s.base() + ruta,
                .firma = aBase64(leer(dirFirmas / firma))};
    }
};

TEST_F(Descarga, UnInstaladorFirmadoQuedaTrasSeguirLaRedireccion) {
    auto r = descargarYVerificar(c, lanzamiento("/viejo", "instalador.legado.minisig"), carpeta.dir,
                                 plazosCortos());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(leer(*r), instalador);
}

TEST_F(Descarga, UnaFirmaDeOtraClaveNoDejaNada) {
    c.clavePublica = aBase64(leer(dirFirmas / "b.pub"));
    auto r = descargarYVerificar(c, lanzamiento("/descargas/instalador", "instalador.ed.minisig"),
                                 carpeta.dir, plazosCortos());
    EXPECT_FALSE(r);
    EXPECT_TRUE(fs::is_empty(carpeta.dir));
}

TEST_F(Descarga, UnErrorDelServidorNoDejaNada) {
    auto r = descargarYVerificar(c, lanzamiento("/no-esta", "instalador.ed.minisig"), carpeta.dir,
                                 plazosCortos());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("404"), std::string::npos) << r.error();
    EXPECT_TRUE(fs::is_empty(carpeta.dir));
}

// Redirections the download follows: at most five, to http or https only.
TEST_F(Descarga, LasRedireccionesTienenTopeYSoloVanALaWeb) {
    s.responder([this](const PedidoHttp& p) {
        if (p.ruta.starts_with("/r/")) {
            const int n = std::stoi(p.ruta.substr(3));
            return pruebas::redireccion(n == 0 ? "/descargas/instalador"
                                               : "/r/" + std::to_string(n - 1));
        }
        if (p.ruta == "/ftp")
            return pruebas::redireccion("ftp://127.0.0.1:" + std::to_string(s.puerto()) +
                                        "/descargas/instalador");
        if (p.ruta == "/archivo") return pruebas::redireccion("file:///C:/windows/win.ini");
        if (p.ruta == "/descargas/instalador")
            return pruebas::respuesta(200, instalador, "application/octet-stream");
        return pruebas::respuesta(404, "no");
    });
    struct Caso {
        const char* ruta;
        bool descarga;
    };
    for (const Caso& caso :
         {Caso{"/r/4", true}, Caso{"/r/5", false}, Caso{"/ftp", false}, Caso{"/archivo", false}}) {
        SCOPED_TRACE(caso.ruta);
        auto r = descargarYVerificar(c, lanzamiento(caso.ruta, "instalador.ed.minisig"),
                                     carpeta.dir, plazosCortos());
        EXPECT_EQ(r.has_value(), caso.descarga) << (r ? "" : r.error());
        if (r) fs::remove(*r);
        EXPECT_TRUE(fs::is_empty(carpeta.dir));
    }
}

// The user's proxy settings as the browser's settings write them, for one test.
struct ProxyDelUsuario {
    static constexpr const wchar_t* clave =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    std::vector<BYTE> antes;
    bool habia = false;
    explicit ProxyDelUsuario(const std::string& proxy) {
        DWORD largo = 0;
        habia = ::RegGetValueW(HKEY_CURRENT_USER, clave, L"DefaultConnectionSettings",
                               RRF_RT_REG_BINARY, nullptr, nullptr, &largo) == ERROR_SUCCESS;
        if (habia) {
            antes.resize(largo);
            ::RegGetValueW(HKEY_CURRENT_USER, clave, L"DefaultConnectionSettings",
                           RRF_RT_REG_BINARY, nullptr, antes.data(), &largo);
        }
        // Version mark, a counter, flags (direct | fixed proxy), then each text after its
        // length: the proxy, its exceptions, the configuration script.
        std::vector<BYTE> v;
        auto numero = [&](DWORD n) {
            for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(n >> (8 * i)));
        };
        numero(0x46), numero(1), numero(3);
        numero(static_cast<DWORD>(proxy.size()));
        v.insert(v.end(), proxy.begin(), proxy.end());
        numero(0), numero(0);
        v.resize(v.size() + 32);
        ::RegSetKeyValueW(HKEY_CURRENT_USER, clave, L"DefaultConnectionSettings", REG_BINARY,
                          v.data(), static_cast<DWORD>(v.size()));
    }
    ~ProxyDelUsuario() {
        if (habia)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, clave, L"DefaultConnectionSettings", REG_BINARY,
                              antes.data(), static_cast<DWORD>(antes.size()));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, clave, L"DefaultConnectionSettings");
    }
};

TEST(ConsultaWindows, VaPorElProxyQueElUsuarioEligio) {
    Servidor proxy;
    proxy.responder(204, "");
    ProxyDelUsuario usuario("127.0.0.1:" + std::to_string(proxy.puerto()));
    ConfigActualizacion c = configuracionPorDefecto();
    c.endpoint = "http://actualizacion.invalid/u/{{target}}";
    auto r = buscarActualizacion(c, programa, plazosCortos());
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(proxy.pedidos().size(), 1u);
    // The whole address goes to the proxy (the default port may be spelled out).
    const std::string ruta = proxy.pedidos()[0].ruta;
    EXPECT_TRUE(ruta == "http://actualizacion.invalid/u/windows" ||
                ruta == "http://actualizacion.invalid:80/u/windows")
        << ruta;
}

// A service that sends a byte now and then ends the check at its limit.
TEST(ConsultaWindows, UnServicioQueGoteaAcabaAlLimite) {
    Servidor lento;
    lento.responder([](const PedidoHttp&) {
        auto r = pruebas::respuesta(200, std::string(300, ' '));
        r.goteoMs = 100;
        return r;
    });
    ConfigActualizacion c = configuracionPorDefecto();
    c.endpoint = lento.base() + "/u";
    const auto inicio = std::chrono::steady_clock::now();
    auto r = buscarActualizacion(c, programa,
                                 {.conexion = std::chrono::seconds(2),
                                  .consulta = std::chrono::seconds(2),
                                  .descarga = std::chrono::seconds(2)});
    EXPECT_FALSE(r);
    // The whole trickle takes 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
}

}  // namespace
}  // namespace lumbaro::actualizacion
