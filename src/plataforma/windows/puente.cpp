// The command bridge between the page and the program over the web view's message channel,
// and the events pushed to the page.
#include <windows.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "plataforma/aplicacion.hpp"
#include "plataforma/windows/conversiones.hpp"
#include "plataforma/windows/shell.hpp"

namespace lumbaro::plataforma {

namespace {

std::mutex mutexManejador;
ManejadorComando manejadorComandos;  // guarded by mutexManejador

using nlohmann::json;

std::string volcar(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The window follows the pointer while the button is down, as if its title bar were held.
// Posted: the system's move loop runs until the button is released, and the page's message
// handler must not wait for it.
void arrastrar() {
    HWND v = interno::ventana();
    POINT cursor{};
    if (!v || !::GetCursorPos(&cursor)) return;
    ::ReleaseCapture();
    ::PostMessageW(v, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

}  // namespace

namespace interno {

// Defines window.lumbaroPuente for the page's own origin only. Every message carries JSON;
// event payloads travel as JSON text parsed here, so no payload is ever pasted into script
// source. Each call waits for the reply with its number.
const wchar_t* const guionPuente = LR"JS((() => {
  if (window.top !== window || location.origin !== 'https://lumbaro.localhost') return;
  const canal = window.chrome && window.chrome.webview;
  if (!canal) return;
  const pendientes = new Map();
  let siguiente = 1;
  const oyentes = new Map();
  const entregar = (evento, carga) => {
    const lista = oyentes.get(evento);
    if (!lista || lista.length === 0) return;
    let valor;
    try { valor = JSON.parse(carga); } catch { return; }
    for (const entrada of lista.slice()) {
      try { entrada.manejador(valor); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };
  canal.addEventListener('message', (e) => {
    const m = e.data;
    if (!m || typeof m !== 'object') return;
    if (m.tipo === 'respuesta') {
      const espera = pendientes.get(m.id);
      if (!espera) return;
      pendientes.delete(m.id);
      if (m.ok) espera.resolver(m.valor); else espera.rechazar(new Error(String(m.error)));
    } else if (m.tipo === 'evento' && typeof m.evento === 'string' && typeof m.carga === 'string') {
      entregar(m.evento, m.carga);
    }
  });
  const puente = Object.freeze({
    invocar(comando, argumentos) {
      const texto = argumentos === undefined ? undefined : JSON.stringify(argumentos);
      const id = siguiente++;
      return new Promise((resolver, rechazar) => {
        pendientes.set(id, { resolver, rechazar });
        canal.postMessage({ tipo: 'invocar', id, comando: String(comando), argumentos: texto ?? '{}' });
      });
    },
    escuchar(evento, manejador) {
      const nombre = String(evento);
      const entrada = { manejador };
      if (!oyentes.has(nombre)) oyentes.set(nombre, []);
      oyentes.get(nombre).push(entrada);
      return () => {
        const lista = oyentes.get(nombre) ?? [];
        const i = lista.indexOf(entrada);
        if (i >= 0) lista.splice(i, 1);
      };
    },
    arrastrar() { canal.postMessage({ tipo: 'arrastrar' }); },
  });
  Object.defineProperty(window, 'lumbaroPuente', { value: puente, enumerable: true });
})();)JS";

MensajePagina leerMensaje(std::string_view texto) {
    MensajePagina m;
    json j = json::parse(texto, nullptr, false);
    if (!j.is_object()) return m;
    auto tipo = j.find("tipo");
    if (tipo == j.end() || !tipo->is_string()) return m;
    if (*tipo == "arrastrar") {
        m.tipo = MensajePagina::Tipo::arrastrar;
        return m;
    }
    if (*tipo != "invocar") return m;
    auto id = j.find("id");
    auto comando = j.find("comando");
    auto argumentos = j.find("argumentos");
    if (id == j.end() || !id->is_number() || comando == j.end() || !comando->is_string() ||
        argumentos == j.end() || !argumentos->is_string())
        return m;
    m.tipo = MensajePagina::Tipo::invocar;
    m.id = id->get<double>();
    m.comando = comando->get<std::string>();
    m.argumentos = argumentos->get<std::string>();
    return m;
}

std::string respuestaComando(double id,
                             const std::expected<std::string, std::string>& resultado) {
    json r = {{"tipo", "respuesta"}, {"id", id}, {"ok", resultado.has_value()}};
    if (resultado) {
        // A result that is not JSON reaches the page as null.
        json valor = json::parse(*resultado, nullptr, false);
        r["valor"] = valor.is_discarded() ? json(nullptr) : std::move(valor);
    } else {
        r["error"] = resultado.error();
    }
    return volcar(r);
}

std::string mensajeEvento(std::string_view evento, std::string_view cargaJson) {
    return volcar(json{{"tipo", "evento"}, {"evento", evento}, {"carga", cargaJson}});
}

std::optional<std::string> atenderMensaje(std::string_view texto) {
    MensajePagina m = leerMensaje(texto);
    switch (m.tipo) {
        case MensajePagina::Tipo::arrastrar: arrastrar(); return std::nullopt;
        case MensajePagina::Tipo::desconocido: return std::nullopt;
        case MensajePagina::Tipo::invocar: break;
    }
    ManejadorComando manejador;
    {
        std::lock_guard b(mutexManejador);
        manejador = manejadorComandos;
    }
    if (!manejador)
        return respuestaComando(m.id, std::unexpected("el programa aún no atiende comandos"));
    return respuestaComando(m.id, manejador(m.comando, m.argumentos));
}

}  // namespace interno

void ponerManejadorComandos(ManejadorComando manejador) {
    std::lock_guard b(mutexManejador);
    manejadorComandos = std::move(manejador);
}

void emitir(std::string_view evento, std::string_view cargaJson) {
    interno::enPrincipal([m = interno::aUtf16(interno::mensajeEvento(evento, cargaJson))] {
        interno::publicarEnPagina(m);
    });
}

}  // namespace lumbaro::plataforma
