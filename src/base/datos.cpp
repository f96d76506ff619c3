#include "base/datos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

#include "base/texto.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

namespace {
constexpr std::uintmax_t limiteLog = 2'097'152;

// Rotating is a size check and a rename: two threads doing both at once could rotate twice and
// lose the history. The same lock keeps the count of lines lost while the log could not be
// written (a full disk, a read-only folder).
std::mutex registro;
// Kept per directory and only in memory, so losses not yet reported when the process ends are
// forgotten.
std::map<fs::path, std::uint64_t> perdidasPorDir;  // guarded by registro

std::string lineaPerdidas(std::uint64_t n) {
    return n == 1 ? "se perdió 1 línea del registro"
                  : "se perdieron " + std::to_string(n) + " líneas del registro";
}

constexpr std::string_view extensionTemporal = ".tmp-app";
}  // namespace

std::expected<fs::path, std::string> prepararDirDatos(const fs::path& datosUsuario) {
    std::error_code ec;
    fs::path dir = datosUsuario / "Lumbaro";
    bool creado = fs::create_directories(dir, ec);
    if (ec) return std::unexpected(textoRuta(dir) + ": " + ec.message());
    // Only a folder created by this call gets its permissions set; one that already existed keeps
    // what it has.
    if (creado) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir;
}

std::string formatoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto segundos = floor<seconds>(t);
    // Flooring puts half a second before 1970 at -1, which becomes 0 here, so the year always fits
    // the four-digit format from below.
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
        std::lock_guard l(registro);
        std::error_code ec;
        auto tamano = fs::file_size(ruta, ec);
        // A missing file sets ec and skips the rotation. The rename replaces the previous
        // app.1.txt, so at most one older log is kept.
        if (!ec && tamano > limiteLog) (void)plataforma::reemplazarArchivo(ruta, dir / "app.1.txt");
        const std::string hora = ahoraUtc();
        std::uint64_t& perdidas = perdidasPorDir[dir];
        std::string texto;
        // The loss notice and the new line go out in one append, and the count returns to zero
        // only once that succeeds. After three failed calls, the next good one writes "se
        // perdieron 3 líneas del registro" and then its own message.
        if (perdidas > 0) texto = hora + " " + lineaPerdidas(perdidas) + "\n";
        texto += hora;
        texto += ' ';
        texto += mensaje;
        texto += '\n';
        auto r = plataforma::agregarAlFinal(ruta, texto);
        if (r) {
            perdidas = 0;
            return;
        }
        // Said once per spell, not once per line.
        if (perdidas++ == 0)
            std::fprintf(stderr, "lumbaro: no puedo escribir el registro %s: %s\n",
                         ruta.string().c_str(), r.error().message().c_str());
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

json leerJsonSiCambio(const fs::path& ruta, JsonLeido& ultimo) noexcept {
    try {
        // Missing, a link or not a regular file: leerJson reads nothing there either.
        const auto identidad = plataforma::identidadArchivo(ruta);
        if (!identidad) {
            ultimo = {};
            return nullptr;
        }
        if (identidad == ultimo.identidad) return ultimo.valor;
        auto leido = plataforma::leerArchivoRegularConIdentidad(ruta, tamanoMaximoJson);
        if (!leido) {
            ultimo = {};
            return nullptr;
        }
        ultimo = {leido->identidad, interpretarJson(leido->bytes).value_or(nullptr)};
        return ultimo.valor;
    } catch (...) {
        ultimo = {};
        return nullptr;
    }
}

fs::path rutaTemporal(const fs::path& destino, std::string_view marca) {
    std::string nombre = textoRuta(destino.filename());
    auto punto = nombre.rfind('.');
    // A dot at position 0 belongs to the name, not to an extension: ".perfil" with mark "3fa9"
    // gives ".perfil.3fa9.tmp-app", while "placas.json" loses its ".json".
    if (punto != std::string::npos && punto != 0) nombre.resize(punto);
    nombre += '.';
    nombre += marca;
    nombre += extensionTemporal;
    return destino.parent_path() / rutaDeTexto(nombre);
}

std::expected<void, std::error_code> escribirAtomico(const fs::path& destino,
                                                     std::string_view bytes) {
    // One generator per thread, so concurrent writers need no lock to draw a mark.
    thread_local std::mt19937_64 azar{std::random_device{}()};
    for (int intento = 0;; ++intento) {
        // Sixteen hexadecimal digits and the terminating NUL.
        char marca[17];
        std::snprintf(marca, sizeof marca, "%016llx", static_cast<unsigned long long>(azar()));
        const fs::path temporal = rutaTemporal(destino, marca);
        auto r = plataforma::crearSincronizado(temporal, bytes);
        // A name already taken is someone else's file or link: leave it, take another.
        if (!r && r.error() == std::errc::file_exists && intento < 8) continue;
        // Reached on success of neither kind of retry: another error, or a ninth name that was
        // also taken, goes back with the target untouched.
        if (!r) return r;
        auto m = plataforma::reemplazarArchivo(temporal, destino);
        // The old target is still in place when the rename fails; the temporary is removed and the
        // rename's own error is returned, not the removal's.
        if (!m) {
            std::error_code ec;
            fs::remove(temporal, ec);
        }
        return m;
    }
}

void borrarTemporales(const fs::path& dir) noexcept {
    std::error_code ec;
    for (fs::directory_iterator i(dir, ec), fin; !ec && i != fin; i.increment(ec)) {
        const auto nombre = textoRuta(i->path().filename());
        if (!nombre.ends_with(extensionTemporal)) continue;
        std::error_code ignorado;
        // is_directory follows links, so a link to a folder needs the second test to be removed as
        // a link. Real folders with the suffix stay.
        if (!i->is_directory(ignorado) || i->is_symlink(ignorado)) fs::remove(i->path(), ignorado);
    }
}

std::string jsonLegible(const json& valor) {
    // Invalid UTF-8 inside a string is written as U+FFFD; the library's default would throw.
    return valor.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string jsonCompacto(const json& valor) {
    return valor.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool mismoJson(const json& a, const json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x == y && std::signbit(x) == std::signbit(y);
    }
    if (a.is_object()) {
        // Both maps are in key order.
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !mismoJson(*i, *j)) return false;
        return true;
    }
    if (a.is_array())
        return std::ranges::equal(a, b,
                                  [](const json& x, const json& y) { return mismoJson(x, y); });
    return a == b;
}

}  // namespace lumbaro
