// The command bridge between the page and the program over the web view's message channel,
// and the events pushed to the page.
#include <windows.h>

#include <cwctype>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "config_generada.hpp"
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

// Defines window.lumbaroPuente for the page's own origin only (guion_puente.inc).
const wchar_t* const guionPuente = L""
#include "plataforma/windows/guion_puente.inc"
    ;

MensajePagina leerMensaje(std::string_view texto) {
    MensajePagina m;
    json j = json::parse(texto, nullptr, false);
    if (!j.is_object()) return m;
    auto tipo = j.find("tipo");
    if (tipo == j.end() || !tipo->is_string()) return m;
    if (*tipo == "arrastrar" || *tipo == "dibujada") {
        m.tipo =
            *tipo == "arrastrar" ? MensajePagina::Tipo::arrastrar : MensajePagina::Tipo::dibujada;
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

std::string respuestaComando(double id, const std::expected<std::string, std::string>& resultado) {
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
        case MensajePagina::Tipo::arrastrar:
            arrastrar();
            return std::nullopt;
        case MensajePagina::Tipo::dibujada:
            alDibujarPagina();
            return std::nullopt;
        case MensajePagina::Tipo::desconocido:
            return std::nullopt;
        case MensajePagina::Tipo::invocar:
            break;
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

std::optional<std::string> rutaDelServicio(std::wstring_view uri) {
    static const std::wstring origen = aUtf16(LUMBARO_ORIGEN_TEXTO);
    if (uri.size() < origen.size()) return std::nullopt;
    // Scheme and host compare without regard to case; the rest must start a path, a query or
    // a fragment, so "https://lumbaro.app.example" or "https://lumbaro.app:81" are not it.
    for (std::size_t i = 0; i < origen.size(); ++i)
        if (std::towlower(uri[i]) != std::towlower(origen[i])) return std::nullopt;
    std::wstring_view resto = uri.substr(origen.size());
    if (!resto.empty() && resto.front() != L'/' && resto.front() != L'?' && resto.front() != L'#')
        return std::nullopt;
    std::string ruta = aUtf8(resto);
    if (ruta.empty() || ruta.front() != '/') ruta = "/" + ruta;
    return ruta;
}

void abrirEnServicio(std::string ruta) {
    // Soon, from this thread's loop: the browser is not opened from inside the runtime's
    // handler that saw the link.
    static std::vector<std::string> rutas;
    rutas.push_back(std::move(ruta));
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (rutas.empty()) return;
        std::string r = std::move(rutas.front());
        rutas.erase(rutas.begin());
        ManejadorComando manejador;
        {
            std::lock_guard b(mutexManejador);
            manejador = manejadorComandos;
        }
        if (manejador) manejador("abrir_panel", volcar(json{{"ruta", r}}));
    });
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
