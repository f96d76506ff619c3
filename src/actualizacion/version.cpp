/*
 * Turns a version text into its parts and ranks two such versions. leerVersion cuts from the right
 * end inwards: first what follows '+', then what follows the first '-', and the rest must be
 * exactly three numbers. compararVersiones relies on what the parser has checked, above all that
 * numeric pre-release identifiers have no leading zeros. A text that breaks a rule yields an error
 * quoting it whole, not a partial version.
 */
#include "actualizacion/version.hpp"

#include <algorithm>
#include <charconv>

namespace lumbaro::actualizacion {
namespace {

bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

bool esCaracterIdentificador(char c) {
    return esDigito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty check matters because all_of holds for an empty range.
bool esNumerico(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, esDigito);
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2" and the callers can refuse it. The pieces
// are views into texto and live no longer than it does.
std::vector<std::string_view> partir(std::string_view texto, char separador) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    while (true) {
        const auto fin = texto.find(separador, inicio);
        partes.push_back(texto.substr(inicio, fin - inicio));
        if (fin == std::string_view::npos) return partes;
        inicio = fin + 1;
    }
}

std::expected<std::uint64_t, std::string> leerNumero(std::string_view parte,
                                                     std::string_view texto) {
    // "0" passes, while "01" and an empty piece do not.
    if (!esNumerico(parte) || (parte.size() > 1 && parte[0] == '0'))
        return std::unexpected("versión inválida: " + std::string(texto));
    std::uint64_t valor = 0;
    const auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    // Digits alone can still overflow: 18446744073709551616 is one more than 64 bits hold and is
    // refused here.
    if (error != std::errc{} || fin != parte.data() + parte.size())
        return std::unexpected("versión inválida: " + std::string(texto));
    return valor;
}

// Numeric identifiers carry no leading zeros, so a longer one is the larger; this holds
// for numbers of any length without converting them.
std::strong_ordering compararNumerico(std::string_view a, std::string_view b) {
    // "9" ranks below "10" by length, where text order would say the opposite. At equal lengths
    // text order and numeric order agree.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compararIdentificador(std::string_view a, std::string_view b) {
    const bool na = esNumerico(a);
    const bool nb = esNumerico(b);
    if (na && nb) return compararNumerico(a, b);
    if (na) return std::strong_ordering::less;  // numeric identifiers rank below alphanumeric ones
    if (nb) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

std::expected<VersionSemantica, std::string> leerVersion(std::string_view texto) {
    const auto invalida = [&] {
        return std::unexpected("versión inválida: " + std::string(texto));
    };
    VersionSemantica v;
    std::string_view resto = texto;

    // The '+' goes first because build metadata may contain hyphens: "1.0.0+a-b" has no
    // pre-release. A second '+' is refused, as it is no identifier character.
    if (const auto mas = resto.find('+'); mas != std::string_view::npos) {
        const auto compilacion = resto.substr(mas + 1);
        for (const auto id : partir(compilacion, '.'))
            if (id.empty() || !std::ranges::all_of(id, esCaracterIdentificador)) return invalida();
        v.compilacion = std::string(compilacion);
        resto = resto.substr(0, mas);
    }
    // Only the first hyphen separates: "1.0.0-rc-1.2" gives the identifiers "rc-1" and "2".
    if (const auto guion = resto.find('-'); guion != std::string_view::npos) {
        for (const auto id : partir(resto.substr(guion + 1), '.')) {
            if (id.empty() || !std::ranges::all_of(id, esCaracterIdentificador)) return invalida();
            // Applies to purely numeric identifiers: "01" is refused, "01a" is kept.
            if (esNumerico(id) && id.size() > 1 && id[0] == '0') return invalida();
            v.previa.emplace_back(id);
        }
        resto = resto.substr(0, guion);
    }
    const auto nucleo = partir(resto, '.');
    if (nucleo.size() != 3) return invalida();
    std::uint64_t* destinos[] = {&v.mayor, &v.menor, &v.parche};
    for (std::size_t i = 0; i < 3; ++i) {
        auto numero = leerNumero(nucleo[i], texto);
        if (!numero) return std::unexpected(numero.error());
        *destinos[i] = *numero;
    }
    return v;
}

std::strong_ordering compararVersiones(const VersionSemantica& a, const VersionSemantica& b) {
    if (const auto c = a.mayor <=> b.mayor; c != 0) return c;
    if (const auto c = a.menor <=> b.menor; c != 0) return c;
    if (const auto c = a.parche <=> b.parche; c != 0) return c;
    // A pre-release ranks below the release it precedes.
    if (a.previa.empty() && b.previa.empty()) return std::strong_ordering::equal;
    if (a.previa.empty()) return std::strong_ordering::greater;
    if (b.previa.empty()) return std::strong_ordering::less;
    const auto n = std::min(a.previa.size(), b.previa.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const auto c = compararIdentificador(a.previa[i], b.previa[i]); c != 0) return c;
    // With all shared identifiers equal, the longer list ranks higher: "1.0.0-alpha" comes before
    // "1.0.0-alpha.1".
    return a.previa.size() <=> b.previa.size();
}

}  // namespace lumbaro::actualizacion
