// What the web view host does with the page's messages and requests, without a web view: the
// messages of the bridge, the replies and events, and the files served under the page's origin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config_generada.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

#include <cwctype>

using namespace lumbaro;
using namespace lumbaro::plataforma;
using namespace lumbaro::plataforma::interno;
using nlohmann::json;

namespace {

// Only a complete call is taken as `invocar`. A missing number or a field of the wrong type makes
// the whole message `desconocido`, with id 0 and empty texts, so a half-read call never shows its
// good fields.
TEST(PuenteWindows, LeeLosMensajesDeLaPagina) {
    using T = MensajePagina::Tipo;
    struct Caso {
        const char* nombre;
        std::string texto;
        T tipo;
        double id;
        std::string comando, argumentos;
    };
    // `argumentos` is JSON text inside a JSON string: reading the message removes one layer of
    // escapes and leaves `{"vista":"ajustes"}` as text, still unparsed.
    const Caso casos[] = {
        {"invocar",
         R"({"tipo":"invocar","id":7,"comando":"ver","argumentos":"{\"vista\":\"ajustes\"}"})",
         T::invocar, 7, "ver", R"({"vista":"ajustes"})"},
        {"arrastrar", R"({"tipo":"arrastrar"})", T::arrastrar, 0, "", ""},
        {"dibujada", R"({"tipo":"dibujada"})", T::dibujada, 0, "", ""},
        {"sin id", R"({"tipo":"invocar","comando":"ver","argumentos":"{}"})", T::desconocido, 0, "",
         ""},
        {"argumentos no texto", R"({"tipo":"invocar","id":1,"comando":"ver","argumentos":{}})",
         T::desconocido, 0, "", ""},
        {"comando no texto", R"({"tipo":"invocar","id":1,"comando":3,"argumentos":"{}"})",
         T::desconocido, 0, "", ""},
        {"otro tipo", R"({"tipo":"borrar"})", T::desconocido, 0, "", ""},
        {"no es objeto", R"(["invocar"])", T::desconocido, 0, "", ""},
        {"no es JSON", "{tipo", T::desconocido, 0, "", ""},
    };
    for (const Caso& c : casos) {
        // The last row is not JSON at all; it too has to come back as a value, since an exception
        // would end the loop.
        MensajePagina m = leerMensaje(c.texto);
        EXPECT_EQ(m.tipo, c.tipo) << c.nombre;
        EXPECT_EQ(m.id, c.id) << c.nombre;
        EXPECT_EQ(m.comando, c.comando) << c.nombre;
        EXPECT_EQ(m.argumentos, c.argumentos) << c.nombre;
    }
}

TEST(PuenteWindows, LaRespuestaLlevaElNumeroYElResultado) {
    // The command's result is JSON text and goes into `valor` as the object itself, not as a
    // string. Comparing parsed values leaves key order and spacing free.
    json ok = json::parse(respuestaComando(3, std::string(R"({"a":[1,2]})")));
    EXPECT_EQ(ok, json::parse(R"({"tipo":"respuesta","id":3,"ok":true,"valor":{"a":[1,2]}})"));

    // A failed command carries `error` in place of `valor`, under the same number, so the page can
    // match it to its call.
    json error =
        json::parse(respuestaComando(4, std::unexpected(std::string("clave desconocida"))));
    EXPECT_EQ(error,
              json::parse(R"({"tipo":"respuesta","id":4,"ok":false,"error":"clave desconocida"})"));

    // A result that is not JSON reaches the page as null rather than breaking the message.
    json roto = json::parse(respuestaComando(5, std::string("{no")));
    EXPECT_TRUE(roto.at("valor").is_null());
    // The command itself succeeded, so `ok` stays true although its value was lost.
    EXPECT_TRUE(roto.at("ok").get<bool>());
}

TEST(PuenteWindows, ElEventoLlevaLaCargaComoTexto) {
    // Unlike a reply's `valor`, which is parsed into the message, the payload stays a string here.
    json e = json::parse(mensajeEvento("foto", R"({"vivo":true})"));
    EXPECT_EQ(e.at("tipo"), "evento");
    EXPECT_EQ(e.at("evento"), "foto");
    // As text, so the page parses it itself, as on the other platform.
    EXPECT_EQ(e.at("carga"), R"({"vivo":true})");
    // Bytes that are not UTF-8 do not make the message unreadable.
    EXPECT_NO_THROW(json::parse(mensajeEvento("vista", "\"\xFF\"")));
}

TEST(PuenteWindows, AtiendeLosComandosConElManejador) {
    // The handler below holds this list by reference, so it must be taken out before the test
    // returns; the nullptr call further down does that.
    std::vector<std::pair<std::string, std::string>> vistos;
    ponerManejadorComandos(
        [&](std::string_view comando,
            std::string_view argumentos) -> std::expected<std::string, std::string> {
            // The views are copied into strings, because the text they point to need not outlive
            // the call.
            vistos.emplace_back(comando, argumentos);
            if (comando == "guardar_ajuste") return std::unexpected("valor no válido");
            // A handler returns JSON text, so a plain string brings its own quotes; the page gets
            // `ventanita` without them.
            return std::string(R"("ventanita")");
        });
    auto r = atenderMensaje(R"({"tipo":"invocar","id":1,"comando":"vista","argumentos":"{}"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(*r),
              json::parse(R"({"tipo":"respuesta","id":1,"ok":true,"valor":"ventanita"})"));
    r = atenderMensaje(
        R"({"tipo":"invocar","id":2,"comando":"guardar_ajuste","argumentos":"{\"clave\":\"x\"}"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(*r).at("error"), "valor no válido");
    // Both calls arrived once and in order, the second with its arguments unescaped to
    // `{"clave":"x"}`.
    EXPECT_EQ(vistos, (std::vector<std::pair<std::string, std::string>>{
                          {"vista", "{}"}, {"guardar_ajuste", R"({"clave":"x"})"}}));
    // Messages that are not calls get no reply and reach no command.
    EXPECT_FALSE(atenderMensaje(R"({"tipo":"otro"})"));
    EXPECT_EQ(vistos.size(), 2u);

    ponerManejadorComandos(nullptr);
    // With no handler set, a call still gets a reply, with `ok` false, so the page is not left
    // waiting for number 9.
    r = atenderMensaje(R"({"tipo":"invocar","id":9,"comando":"foto","argumentos":"{}"})");
    ASSERT_TRUE(r);
    EXPECT_FALSE(json::parse(*r).at("ok").get<bool>());
}

TEST(PaginaWindows, SoloElOrigenPropio) {
    struct Caso {
        std::wstring uri;
        bool propia;
    };
    // The slash after the host decides. Without it, `lumbaro.localhost.example` and
    // `lumbaro.localhost:8080` would pass as well, since both begin with the same text; that is
    // also why the bare origin is refused.
    const Caso casos[] = {
        {L"https://lumbaro.localhost/index.html", true},
        {L"https://lumbaro.localhost/", true},
        {L"https://lumbaro.localhost", false},
        {L"https://lumbaro.localhost.example/index.html", false},
        {L"https://lumbaro.localhost:8080/index.html", false},
        {L"http://lumbaro.localhost/index.html", false},
        {L"https://otro.example/", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(esPropia(c.uri), c.propia) << std::string(c.uri.begin(), c.uri.end());
}

TEST(PaginaWindows, SirveLosArchivosConLaPolitica) {
    // Three bytes here and two in the script: the sizes expected in the table below. Static
    // storage keeps them valid for as long as the file table may point to them.
    static const std::uint8_t html[] = {'<', 'p', '>'};
    static const std::uint8_t js[] = {'1', ';'};
    static const ArchivoPagina archivos[] = {{"/index.html", html}, {"/assets/a.js", js}};
    // The file table is shared by the whole program; the last line of the test puts the included
    // files back, so later tests do not find these two.
    usarArchivosPagina(archivos);
    const std::string politica =
        "Content-Security-Policy: " + std::string(manifiesto::politicaContenido);

    struct Caso {
        std::wstring uri;
        int estado;
        std::string tipo;
        std::size_t bytes;
    };
    // A bare slash serves the index, and the query and fragment are dropped before the lookup:
    // `/assets/a.js?v=2#x` finds `/assets/a.js`. The path with `..` gets 404 although resolving it
    // would lead to the index, and another origin gets 404 even for a path that exists.
    const Caso casos[] = {
        {L"https://lumbaro.localhost/index.html", 200, "text/html; charset=utf-8", 3},
        {L"https://lumbaro.localhost/", 200, "text/html; charset=utf-8", 3},
        {L"https://lumbaro.localhost/assets/a.js?v=2#x", 200, "text/javascript; charset=utf-8", 2},
        {L"https://lumbaro.localhost/assets/b.js", 404, "", 0},
        {L"https://lumbaro.localhost/../index.html", 404, "", 0},
        {L"https://otro.example/index.html", 404, "", 0},
    };
    for (const Caso& c : casos) {
        RespuestaArchivo r = responderArchivo(c.uri);
        // Narrowing character by character is enough for the failure text, as these addresses are
        // plain ASCII.
        std::string nombre(c.uri.begin(), c.uri.end());
        EXPECT_EQ(r.estado, c.estado) << nombre;
        EXPECT_EQ(r.tipo, c.tipo) << nombre;
        EXPECT_EQ(r.bytes.size(), c.bytes) << nombre;
        // Every answer, a missing file's too, carries the content policy.
        EXPECT_NE(r.cabeceras.find(politica), std::string::npos) << nombre;
        // Only a file that was found has a type to announce. The line break in the search makes
        // sure the header ends right after it.
        if (c.estado == 200) {
            EXPECT_NE(r.cabeceras.find("Content-Type: " + c.tipo + "\r\n"), std::string::npos)
                << nombre;
        }
    }
    usarArchivosPagina(archivosIncluidos());
}

TEST(PaginaWindows, LaPaginaIncluidaTieneSuIndice) {
    auto archivos = archivosIncluidos();
    ASSERT_FALSE(archivos.empty());
    bool indice = false;
    for (const auto& a : archivos) {
        // The lookup goes by the address's path, which begins with a slash; a file stored without
        // one could not be found.
        EXPECT_TRUE(a.ruta.starts_with("/")) << a.ruta;
        if (a.ruta == "/index.html") {
            indice = true;
            std::string texto(a.bytes.begin(), a.bytes.end());
            // The tag is left open in the search, so an `<html>` with attributes counts too.
            EXPECT_NE(texto.find("<html"), std::string::npos);
        }
    }
    EXPECT_TRUE(indice);
}

// Links the page may hold to the service's web application open there, through the page's own
// command; anything that only looks like the origin does not.
TEST(PaginaWindows, SoloLasDireccionesDelServicioSonDelServicio) {
    // Taken from the build's configuration, so the cases follow the service's address. They add
    // their own slash, which needs an origin without one at the end.
    const std::wstring origen = aUtf16(LUMBARO_ORIGEN_TEXTO);
    struct Caso {
        std::wstring uri;
        std::optional<std::string> ruta;
    };
    // After the origin may come nothing, a slash or a query; a missing path becomes `/`, so `?x`
    // gives `/?x`. The letter U+00F1 comes out as its two UTF-8 bytes, not percent-encoded. With
    // `@`, the origin turns into the user part of an address on another host, so it is refused
    // like a longer host name or a port.
    const Caso casos[] = {
        {origen, "/"},
        {origen + L"/", "/"},
        {origen + L"/panel?x=1#y", "/panel?x=1#y"},
        {origen + L"?x", "/?x"},
        {origen + L"/clip/\u00f1", "/clip/\xc3\xb1"},
        {origen + L".example/", std::nullopt},
        {origen + L":8443/", std::nullopt},
        {origen + L"@otro.example/", std::nullopt},
        {L"https://otro.example/", std::nullopt},
        {L"https://lumbaro.localhost/index.html", std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(rutaDelServicio(c.uri), c.ruta) << aUtf8(c.uri);
    // The scheme and host in capitals are the same address.
    std::wstring mayusculas = origen;
    for (auto& ch : mayusculas) ch = wchar_t(std::towupper(ch));
    // Only the scheme and host ignore case; the path is added in lower case and must come back as
    // it was.
    EXPECT_EQ(rutaDelServicio(mayusculas + L"/a"), "/a");
}

}  // namespace
