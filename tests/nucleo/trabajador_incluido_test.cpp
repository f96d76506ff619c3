// The bundled worker (app/trabajador/trabajador.ts on app/bin/node/node) under the supervisor,
// at a high speed, through every stage a user sees.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/datos.hpp"
#include "comun/sandbox.hpp"
#include "trabajador/estado.hpp"
#include "trabajador/trabajador.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using json = nlohmann::json;

namespace {

// The built application folder stands as the installation from which the worker's paths are
// derived, while its data goes to each test's sandbox.
const fs::path kApp = fs::path(LUMBARO_DIR_BUILD) / "app";

// One HTTP/1.1 request to 127.0.0.1; the whole answer, or empty.
std::string pedirHttp(const std::string& metodo, const std::string& url,
                      const std::string& host = "") {
    // No std::regex: GCC 12 warns about its own code once this file is optimised.
    constexpr std::string_view base = "http://127.0.0.1:";
    const std::size_t barra = url.find('/', base.size());
    if (!url.starts_with(base) || barra == std::string::npos || barra == base.size()) return "";
    const std::string puerto = url.substr(base.size(), barra - base.size());
    const std::string camino = url.substr(barra);
    // Letters in the port would make std::stoi throw, so they give an empty answer instead.
    if (!std::ranges::all_of(puerto, [](char c) { return c >= '0' && c <= '9'; })) return "";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(static_cast<std::uint16_t>(std::stoi(puerto)));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(fd);
        // An empty answer contains no status code, so the callers' searches fail as ordinary
        // expectations.
        return "";
    }
    // `host` changes just the header; the connection goes to the loopback address whatever it
    // says.
    std::string pedido = metodo + " " + camino +
                         " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + puerto : host) +
                         "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    (void)!::write(fd, pedido.data(), pedido.size());
    std::string respuesta;
    char buf[4096];
    // "Connection: close" makes the server hang up after answering, so reading until the end
    // yields the whole answer without parsing its length.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) respuesta.append(buf, n);
    ::close(fd);
    return respuesta;
}

// The sandbox is declared before the supervisor because the supervisor is built from its path, and
// members are destroyed in reverse, so the folder outlasts it. The speed variable is set before a
// test first calls revisar().
struct Recorrido {
    Sandbox s;
    Trabajador t{rutasDesdeInstalacion(kApp, s.dir), true};
    std::set<std::string> vistos;  // every "estado/medicion.fase" seen while waiting
    JsonLeido ultimo;              // kept between reads, as the snapshot keeps it

    Recorrido() { ::setenv("LUMBARO_TRABAJADOR_RITMO", "10", 1); }
    ~Recorrido() { ::unsetenv("LUMBARO_TRABAJADOR_RITMO"); }

    json estado() { return leerEstadoTrabajador(s.dir, t.pid(), ultimo).crudo; }

    // Polls the status file (through the same validation the program uses) until `pred`
    // holds; returns the status that satisfied it, or null.
    template <class Pred>
    json esperar(Pred pred, std::chrono::milliseconds plazo = std::chrono::seconds(20)) {
        // Null doubles as "not found yet". That works because a status is kept only after it
        // proved to be an object.
        json encontrado;
        esperarHasta(
            [&] {
                json e = estado();
                if (e.is_object()) {
                    // Gives "midiendo/placas" while there is a measurement and the bare state
                    // otherwise. It is recorded before `pred` is asked, so the status that ends
                    // the wait is in the set too.
                    std::string clave = e.value("estado", "");
                    if (e.contains("medicion")) clave += "/" + e["medicion"].value("fase", "");
                    vistos.insert(clave);
                    if (pred(e)) encontrado = e;
                }
                return !encontrado.is_null();
            },
            plazo);
        // Null after the time limit; callers check is_object() before they read members.
        return encontrado;
    }
};

// A missing member compares as "" and does not match. `e` must be an object, since value() throws
// on other types.
bool es(const json& e, const char* estado) {
    return e.value("estado", "") == estado;
}

}  // namespace

// One worker goes through the whole story, and the steps build on each other: the confirmed
// registration leads to work, and the pauses interrupt that work. Reordering them changes what the
// later waits can see.
TEST(TrabajadorIncluido, MideEsperaElAltaTrabajaPausaYPara) {
    Recorrido r;
    // The second adapter is marked as software, so the results below must mention device 0 alone.
    escribirArchivo(r.s / "placas.json",
                    R"([{"indice":0,"nombre":"Placa de prueba","memoriaMb":4096,"software":false},
                        {"indice":1,"nombre":"llvmpipe","memoriaMb":2048,"software":true}])");
    auto pid = r.t.revisar();
    ASSERT_TRUE(pid) << lineasLog(r.s.dir).back();

    // Measuring, phase by phase; only the hardware adapter is measured.
    json escalera = r.esperar([](const json& e) {
        // Waits for all three rows, because a poll may catch the list while it is still growing
        // and the order is compared next.
        return es(e, "midiendo") && e["medicion"]["fase"] == "escalera" &&
               e["medicion"]["escalera"].size() == 3;
    });
    ASSERT_TRUE(escalera.is_object());
    // Ties the status to the worker just started.
    EXPECT_EQ(escalera["pid"], *pid);
    std::vector<std::string> modelos;
    for (auto& fila : escalera["medicion"]["escalera"]) modelos.push_back(fila["modelo"]);
    EXPECT_EQ(modelos, (std::vector<std::string>{"ben3-768", "ben2-base", "modnet"}));
    EXPECT_EQ(escalera["medicion"]["deviceId"], 0);
    EXPECT_EQ(escalera["medicion"]["placas"],
              json::parse(R"([{"deviceId":0,"listo":true,"ms":60}])"));

    json alta = r.esperar([](const json& e) { return es(e, "esperando_alta"); });
    ASSERT_TRUE(alta.is_object());
    // Both waits above fed this set, so it shows the phases that went by on the way and not just
    // the one waited for.
    for (auto fase : {"midiendo/bajando", "midiendo/placas", "midiendo/escalera", "midiendo/caras",
                      "midiendo/calidad"})
        EXPECT_TRUE(r.vistos.count(fase)) << fase;
    ASSERT_TRUE(fs::exists(r.s / "adaptador.json"));
    const json& pc = alta["pc"];
    for (auto miembro :
         {"deviceId", "calidad", "msPorCuadro", "placas", "escalera", "alta", "medido"})
        EXPECT_TRUE(pc.contains(miembro)) << miembro;
    EXPECT_EQ(pc["deviceId"], 0);
    // The word has two uses here: "alta" as a member names a model, while "alta" as the value of
    // "calidad" is a quality level.
    EXPECT_EQ(pc["alta"], "ben3-768");
    EXPECT_EQ(pc["calidad"], "alta");

    // Registration through the worker's own page.
    std::string url = alta.value("url", "");
    // pedirHttp accepts no other form of address and would return an empty answer.
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    std::string pagina = pedirHttp("GET", url);
    EXPECT_NE(pagina.find("200 OK"), std::string::npos);
    EXPECT_NE(pagina.find("simula el servicio"), std::string::npos);
    EXPECT_NE(pedirHttp("POST", url + "/confirmar", "lumbaro.example:80").find("421"),
              std::string::npos)
        << "a request for another host name is refused";
    // Swaps the last part of the path for "otra", so the request reaches the right server with the
    // wrong page.
    EXPECT_NE(pedirHttp("POST", url.substr(0, url.rfind('/')) + "/otra/confirmar").find("404"),
              std::string::npos);
    // Checked after the two refused requests: neither may leave a registration behind.
    EXPECT_FALSE(fs::exists(r.s / "token.dat"));
    EXPECT_NE(pedirHttp("POST", url + "/confirmar").find("200 OK"), std::string::npos);
    // There is no polling here, so the worker must have written the file by the time its answer
    // has been read.
    EXPECT_TRUE(fs::exists(r.s / "token.dat"));

    // Work on a simulated clip.
    json trabajando = r.esperar([](const json& e) {
        return es(e, "trabajando") && e["trabajo"].value("fase", "") == "recortando";
    });
    ASSERT_TRUE(trabajando.is_object());
    const json& trabajo = trabajando["trabajo"];
    for (auto miembro : {"video", "msPorCuadro", "faltaS", "cuadro", "cuadros", "modelo"})
        EXPECT_TRUE(trabajo.contains(miembro)) << miembro;
    for (auto miembro : {"titulo", "proyecto", "clip", "clips"})
        EXPECT_TRUE(trabajo["video"].contains(miembro)) << miembro;
    EXPECT_EQ(trabajo["modelo"], "ben3-768");
    // A missing member gives an empty path, which fails the folder comparison instead of throwing.
    fs::path miniatura = trabajo.value("miniatura", "");
    EXPECT_EQ(miniatura.parent_path(), r.s / "trabajo");
    EXPECT_EQ(leerArchivo(miniatura).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_TRUE(trabajando["avance"].is_number());
    EXPECT_EQ(trabajando["tip"][0], "Lumbaro: trabajando");

    // A pause of the user's, then the machine's conditions with the settings.
    r.t.pausar(true);
    json pausa = r.esperar([](const json& e) { return es(e, "en_pausa"); });
    EXPECT_EQ(pausa.value("pausa", ""), "usuario");
    r.t.pausar(false);
    // Leaving the pause is awaited first; otherwise the next wait could be satisfied by the old
    // paused status.
    EXPECT_TRUE(r.esperar([](const json& e) { return !es(e, "en_pausa"); }).is_object());

    // The settings are written before the message, so the missing charger is judged with
    // "soloConCargador" on. The new quality shows its effect further down, in the model.
    escribirArchivo(r.s / "config.json", R"({"calidad": "media", "soloConCargador": true})");
    r.t.enviar(R"(sistema {"cargador":false,"bateria":true,"pantallaCompleta":false})");
    pausa = r.esperar([](const json& e) { return es(e, "en_pausa"); });
    EXPECT_EQ(pausa.value("pausa", ""), "sin_cargador");
    r.t.enviar(R"(sistema {"cargador":true,"bateria":true,"pantallaCompleta":true})");
    // The worker is already paused for the charger, so waiting for the state alone would return at
    // once; the reason has to change.
    pausa = r.esperar([](const json& e) { return e.value("pausa", "") == "pantalla_completa"; });
    EXPECT_TRUE(pausa.is_object());
    r.t.enviar(R"(sistema {"cargador":true,"bateria":true,"pantallaCompleta":false})");
    // The work went on with "ben3-768" before the settings changed, so "modnet" shows that the new
    // quality was taken up by the running worker.
    json rapida = r.esperar([](const json& e) {
        return es(e, "trabajando") && e["trabajo"].value("modelo", "") == "modnet" &&
               e["trabajo"].contains("cuadro");
    });
    ASSERT_TRUE(rapida.is_object()) << "the quality of config.json picks the model";
    EXPECT_EQ(rapida["pc"]["calidad"], "media");

    r.t.parar_para_salir();
    // Read without waiting, so parar_para_salir() must return after the exit has been logged.
    auto log = lineasLog(r.s.dir);
    EXPECT_EQ(log.back(), "el trabajador salió con 0");
    EXPECT_EQ(std::count(log.begin(), log.end(), "el trabajador no contestó: lo maté"), 0);
}

TEST(TrabajadorIncluido, ConElAltaRevocadaSaleCon3) {
    Recorrido r;
    // Has the same members that the first test requires of "pc", so the worker finds a measured
    // machine and a token already in place.
    escribirArchivo(r.s / "adaptador.json",
                    R"({"deviceId":0,"calidad":"alta","msPorCuadro":{"media":60,"alta":360},
                        "placas":[],"escalera":{},"alta":"ben3-768","medido":"2026-12-15"})");
    escribirArchivo(r.s / "token.dat", "revocado\n");
    ASSERT_TRUE(r.t.revisar());
    // revisar() comes first in the condition: the flag counts once no worker is running, and both
    // together mean the supervisor is holding back instead of restarting it.
    ASSERT_TRUE(esperarHasta([&] { return !r.t.revisar() && r.t.esperando_alta(); }));
    EXPECT_EQ(lineasLog(r.s.dir).back(), "el trabajador espera el alta: queda para «Conectar»");
}

// A service manager's stop reaches the worker itself as SIGTERM: it stops as on "parar".
TEST(TrabajadorIncluido, UnSigtermEsComoParar) {
    Recorrido r;
    auto pid = r.t.revisar();
    ASSERT_TRUE(pid);
    // A signal sent before the worker is up could end it by the default action, with no orderly
    // stop to observe.
    ASSERT_TRUE(r.esperar([](const json& e) { return es(e, "midiendo"); }).is_object());
    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    ASSERT_TRUE(esperarHasta([&] { return !r.t.revisar(); }));
    // The line goes on with a duration that varies, so just its beginning is compared.
    EXPECT_TRUE(lineasLog(r.s.dir).back().starts_with("el trabajador salió con 0 después de "))
        << lineasLog(r.s.dir).back();
    // The last status on disk must say stopped; a worker cut off midway would have left "midiendo"
    // there.
    EXPECT_EQ(leerJson(r.s / "estado.json").value("estado", ""), "detenido");
}
