#include "lib/datos.hpp"

#include <cstdio>
#include <cstdlib>

#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

namespace {
constexpr std::uintmax_t limiteLog = 2'097'152;
}

fs::path elegirDirDatos(const char* xdgDataHome, const char* home, const fs::path& temporal) {
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / "Lumbaro";
    if (home && *home) return fs::path(home) / ".local" / "share" / "Lumbaro";
    return temporal / "Lumbaro";
}

std::expected<fs::path, std::string> prepararDirDatos() {
    std::error_code ec;
    fs::path temporal = fs::temp_directory_path(ec);
    if (ec) temporal = "/tmp";
    fs::path dir = elegirDirDatos(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), temporal);
    bool creado = fs::create_directories(dir, ec);
    if (ec) return std::unexpected(dir.string() + ": " + ec.message());
    if (creado) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir;
}

std::string formatoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto segundos = floor<seconds>(t);
    if (segundos.time_since_epoch().count() < 0) segundos = sys_seconds{};
    auto dias = floor<days>(segundos);
    year_month_day fecha{dias};
    hh_mm_ss hora{segundos - dias};
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(fecha.year()),
                  unsigned(fecha.month()), unsigned(fecha.day()), long(hora.hours().count()),
                  long(hora.minutes().count()), static_cast<long long>(hora.seconds().count()));
    return texto;
}

std::string ahoraUtc() {
    return formatoUtc(std::chrono::system_clock::now());
}

void anotar(const fs::path& dir, std::string_view mensaje) noexcept {
    try {
        const fs::path ruta = dir / "app.txt";
        std::error_code ec;
        auto tamano = fs::file_size(ruta, ec);
        if (!ec && tamano > limiteLog) fs::rename(ruta, dir / "app.1.txt", ec);
        std::string linea = ahoraUtc();
        linea += ' ';
        linea += mensaje;
        linea += '\n';
        (void)plataforma::agregarAlFinal(ruta, linea);
    } catch (...) {
        // The log never takes the program down.
    }
}

std::optional<std::string> leerBytes(const fs::path& ruta, std::size_t limite) {
    return plataforma::leerArchivoRegular(ruta, limite);
}

std::optional<json> interpretarJson(std::string_view texto) noexcept {
    try {
        // The library skips a byte-order mark by itself; a JSON text has none.
        if (texto.starts_with("\xEF\xBB\xBF")) return std::nullopt;
        // The parser keeps its own stack, but every copy, comparison and dump of the value
        // recurses once per level: a deeper value is refused while it is being read, before
        // it is ever built.
        bool hondo = false;
        auto vigilar = [&hondo](int profundidad, json::parse_event_t evento, json&) {
            if ((evento == json::parse_event_t::object_start ||
                 evento == json::parse_event_t::array_start) &&
                profundidad >= profundidadMaximaJson)
                hondo = true;
            return !hondo;
        };
        json valor = json::parse(texto, vigilar, false);
        if (hondo || valor.is_discarded()) return std::nullopt;
        return valor;
    } catch (...) {
        return std::nullopt;
    }
}

json leerJson(const fs::path& ruta) noexcept {
    try {
        auto texto = leerBytes(ruta);
        if (!texto) return nullptr;
        return interpretarJson(*texto).value_or(nullptr);
    } catch (...) {
        return nullptr;
    }
}

fs::path rutaTemporal(const fs::path& destino) {
    std::string nombre = destino.filename().string();
    auto punto = nombre.rfind('.');
    if (punto == std::string::npos || punto == 0)
        nombre += ".tmp-app";
    else
        nombre = nombre.substr(0, punto + 1) + "tmp-app";
    return destino.parent_path() / nombre;
}

std::expected<void, std::error_code> escribirAtomico(const fs::path& destino,
                                                     std::string_view bytes) {
    const fs::path temporal = rutaTemporal(destino);
    if (auto r = plataforma::escribirSincronizado(temporal, bytes); !r) return r;
    std::error_code ec;
    fs::rename(temporal, destino, ec);
    if (ec) return std::unexpected(ec);
    return {};
}

std::string jsonLegible(const json& valor) {
    return valor.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string jsonCompacto(const json& valor) {
    return valor.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lumbaro
