/*
 * Checks UTF-8, encodes Base64 and converts between paths and UTF-8 text. The two path conversions
 * catch the standard library's exceptions and fall back to an empty result, so callers must be
 * ready for one. The functions share no state.
 */
#include "base/texto.hpp"

#include <exception>

namespace lumbaro {

bool esUtf8Valido(std::string_view texto) {
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const auto* fin = p + texto.size();
    while (p < fin) {
        unsigned char c = *p;
        if (c == 0) return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t largo;
        char32_t punto;
        char32_t minimo;
        // C0 and C1 could only begin over-long forms and F5 upwards only values past U+10FFFF, so
        // no branch takes them.
        if (c >= 0xC2 && c <= 0xDF) {
            largo = 2, punto = c & 0x1F, minimo = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            largo = 3, punto = c & 0x0F, minimo = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            largo = 4, punto = c & 0x07, minimo = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end never
        // reads past the text.
        if (static_cast<std::size_t>(fin - p) < largo) return false;
        for (std::size_t i = 1; i < largo; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            punto = (punto << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone does not settle these: E0 80 80 decodes to 0, below 0x800; ED A0 80
        // gives the surrogate D800; F4 90 80 80 gives 0x110000.
        if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF))
            return false;
        p += largo;
    }
    return true;
}

std::size_t largoUtf8(unsigned char c) {
    // Goes by the lead byte alone and validates nothing: C0 claims 2 here although esUtf8Valido
    // refuses it. F8 and above count as stray.
    if (c >= 0xF0 && c <= 0xF7) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

std::string base64(std::string_view bytes) {
    static constexpr char alfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    r.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep a negative char from spreading its sign bits over the neighbouring bytes.
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        r += alfabeto[v >> 18];
        r += alfabeto[(v >> 12) & 63];
        r += alfabeto[(v >> 6) & 63];
        r += alfabeto[v & 63];
    }
    // One or two bytes left over still give four characters: "M" becomes "TQ==".
    if (std::size_t resto = bytes.size() - i; resto > 0) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (resto == 2) v |= (unsigned char)bytes[i + 1] << 8;
        r += alfabeto[v >> 18];
        r += alfabeto[(v >> 12) & 63];
        r += resto == 2 ? alfabeto[(v >> 6) & 63] : '=';
        r += '=';
    }
    return r;
}

std::string textoRuta(const std::filesystem::path& ruta) {
    auto aTexto = [](const std::u8string& u) { return std::string(u.begin(), u.end()); };
    try {
        return aTexto(ruta.u8string());
    } catch (const std::exception&) {
        // Only a UTF-16 name can fail: half a surrogate pair.
        auto nativo = ruta.native();
        if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
            auto alto = [](auto c) { return c >= 0xD800 && c <= 0xDBFF; };
            auto bajo = [](auto c) { return c >= 0xDC00 && c <= 0xDFFF; };
            for (std::size_t i = 0; i < nativo.size(); ++i) {
                // A proper pair is skipped whole, so its low half is not mistaken for a lone one.
                if (alto(nativo[i]) && i + 1 < nativo.size() && bajo(nativo[i + 1]))
                    ++i;
                else if (alto(nativo[i]) || bajo(nativo[i]))
                    nativo[i] = 0xFFFD;
            }
        }
        try {
            return aTexto(std::filesystem::path(nativo).u8string());
        } catch (const std::exception&) {
            return {};
        }
    }
}

// The char8_t string tells the path constructor that the bytes are UTF-8.
std::filesystem::path rutaDeTexto(std::string_view utf8) {
    try {
        return std::filesystem::path(
            std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace lumbaro
