// Start at login: the XDG autostart entry "Lumbaro.desktop", which runs the program with
// "--oculta".
#include "plataforma/autoinicio.hpp"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "plataforma/linux/entrada_escritorio.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro::plataforma {

namespace fs = std::filesystem;

namespace {

// The entry in the user's autostart folder.
std::expected<fs::path, std::string> rutaEntrada() {
    auto dir = dirAutoinicio();
    if (!dir) return std::unexpected(dir.error());
    return *dir / (std::string(manifiesto::producto) + ".desktop");
}

}  // namespace

// Applies two layers in order: Exec quoting, then string-value escaping over that result. For
// /opt/a$b the first gives "/opt/a\$b" and the second "/opt/a\\$b", both with the quotes included.
// Swapping them would leave the quoting backslashes undoubled, and the reader would drop them too
// early.
std::expected<std::string, std::string> citarParaExec(std::string_view argumento) {
    constexpr std::string_view reservados = " \t\n\"'\\><~|&;$*?#()`";
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : argumento)
        if (c < 0x20 || c == 0x7f) return std::unexpected("la ruta tiene caracteres de control");
    std::string r;
    // An empty argument is quoted too, or it would vanish from the command line.
    bool citar = argumento.empty() || argumento.find_first_of(reservados) != std::string_view::npos;
    if (citar) r += '"';
    for (char c : argumento) {
        if (citar && (c == '"' || c == '`' || c == '$' || c == '\\')) r += '\\';
        r += c;
    }
    if (citar) r += '"';
    // Then the rules of a string value: every backslash doubled; and '%' is a field code.
    std::string s;
    for (char c : r) {
        if (c == '\\')
            s += "\\\\";
        else if (c == '%')
            s += "%%";
        else
            s += c;
    }
    return s;
}

// Fails only when the path cannot be quoted, and passes that message on.
std::expected<std::string, std::string> textoEntrada(const fs::path& programa) {
    auto exec = citarParaExec(programa.string());
    if (!exec) return std::unexpected(exec.error());
    std::string t;
    t += "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Name=" + std::string(manifiesto::producto) + "\n";
    t += "Comment=" + std::string(manifiesto::descripcion) + "\n";
    // The argument stays outside the path's quotes, so it reaches the program as a separate word
    // and is written without escaping.
    t += "Exec=" + *exec + " " + std::string(manifiesto::argumentoInicio) + "\n";
    t += "Terminal=false\n";
    t += "X-GNOME-Autostart-enabled=true\n";
    return t;
}

// Turning it off twice succeeds, since removing a missing file is not an error. Turning it on
// rewrites the entry each time, so it picks up the program's current path.
std::expected<void, std::string> ponerAutoinicio(bool activo) {
    auto ruta = rutaEntrada();
    if (!ruta) return std::unexpected(ruta.error());
    std::error_code ec;
    if (!activo) {
        fs::remove(*ruta, ec);
        if (ec) return std::unexpected(ec.message());
        return {};
    }
    auto programa = rutaEjecutable();
    if (!programa) return std::unexpected(programa.error());
    auto texto = textoEntrada(*programa);
    if (!texto) return std::unexpected(texto.error());
    fs::create_directories(ruta->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    // Written beside and renamed, so a reader never sees half an entry.
    fs::path temporal = *ruta;
    // The temporary name sits in the same folder, which keeps the rename within one filesystem,
    // where it replaces the old entry in a single step.
    temporal += ".tmp-app";
    if (auto r = escribirSincronizado(temporal, *texto); !r)
        return std::unexpected(r.error().message());
    fs::rename(temporal, *ruta, ec);
    if (ec) {
        fs::remove(temporal, ec);
        return std::unexpected(ec.message());
    }
    return {};
}

// A missing entry means off, while one that exists but cannot be parsed is reported as an error.
std::expected<bool, std::string> autoinicioActivo() {
    auto ruta = rutaEntrada();
    if (!ruta) return std::unexpected(ruta.error());
    std::error_code ec;
    if (!fs::exists(*ruta, ec)) return false;
    GKeyFile* archivo = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(archivo, ruta->c_str(), G_KEY_FILE_NONE, &error)) {
        std::string mensaje = error->message;
        g_error_free(error);
        g_key_file_free(archivo);
        return std::unexpected(mensaje);
    }
    // A desktop may switch an entry off by adding Hidden=true rather than deleting it.
    bool oculta = g_key_file_get_boolean(archivo, "Desktop Entry", "Hidden", nullptr);
    g_key_file_free(archivo);
    // A missing Hidden key reads as false, so an entry as textoEntrada writes it counts as active.
    // X-GNOME-Autostart-enabled is not consulted.
    return !oculta;
}

}  // namespace lumbaro::plataforma
