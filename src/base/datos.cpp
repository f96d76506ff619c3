#include "base/datos.hpp"

#include <cstdio>
#include <cstdlib>

#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

namespace {
constexpr std::uintmax_t limiteLog = 2'097'152;
}

std::expected<fs::path, std::string> prepararDirDatos(const fs::path& datosUsuario) {
    std::error_code ec;
    fs::path dir = datosUsuario / "Lumbaro";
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
        if (!ec && tamano > limiteLog) (void)plataforma::reemplazarArchivo(ruta, dir / "app.1.txt");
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
    return plataforma::reemplazarArchivo(temporal, destino);
}

std::string jsonLegible(const json& valor) {
    return valor.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string jsonCompacto(const json& valor) {
    return valor.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lumbaro
