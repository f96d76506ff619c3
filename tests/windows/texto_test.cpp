/*
 * Checks the Windows text helpers against fixed expectations: uppercasing of UTF-8 strings,
 * conversion between UTF-8 and UTF-16 in both directions, and the text of system errors.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {
namespace {

// Full case mapping may change the length: "ß" becomes the two letters "SS", which a conversion
// character by character could not give.
TEST(TextoWindows, MayusculasConLaCorrespondenciaCompleta) {
    const std::pair<const char*, const char*> casos[] = {
        {"a", "A"},
        {"ñandú", "ÑANDÚ"},
        {"énfasis", "ÉNFASIS"},
        {"ß", "SS"},
        {"straße", "STRASSE"},
        {"ﬁn", "FIN"},
        {"ǆ", "Ǆ"},
        {"ς", "Σ"},
        {"123 x", "123 X"},
        {"\U0001F600", "\U0001F600"},
        {"", ""},
    };
    for (auto [de, a] : casos) EXPECT_EQ(mayusculas(de), a) << de;
}

TEST(TextoWindows, Utf8YUtf16) {
    struct Caso {
        const char* nombre;
        std::string utf8;
        std::wstring utf16;
    };
    const Caso casos[] = {
        {"vacío", "", L""},
        {"ascii", "Lumbaro", L"Lumbaro"},
        {"acentos", "Conectar esta computadora ñ á", L"Conectar esta computadora \u00f1 \u00e1"},
        {"ideogramas", "日本", L"\u65e5\u672c"},
        {"fuera del plano básico", "\xF0\x9F\x98\x80 listo", L"\xD83D\xDE00 listo"},
        {"salto de línea", "a\nb", L"a\nb"},
    };
    // Each pair is checked both ways; the emoji's four UTF-8 bytes must become the surrogate pair
    // D83D DE00 and come back unchanged.
    for (const Caso& c : casos) {
        EXPECT_EQ(ancho(c.utf8), c.utf16) << c.nombre;
        EXPECT_EQ(utf8(c.utf16), c.utf8) << c.nombre;
    }
    // What is not UTF-8 or UTF-16 becomes U+FFFD, the rest survives.
    EXPECT_EQ(ancho("a\xFF"
                    "b"),
              L"a\uFFFDb");
    // D800 is half a surrogate pair with no partner, so it turns into EF BF BD, which is U+FFFD in
    // UTF-8.
    EXPECT_EQ(utf8(std::wstring{L'G', wchar_t(0xD800), L'P'}), "G\xEF\xBF\xBDP");
}

TEST(TextoWindows, ElMensajeDelSistemaSinSaltoFinal) {
    std::string m = mensajeError(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(m.empty());
    EXPECT_NE(m.back(), '\n');
    EXPECT_NE(m.back(), '\r');
    // Two codes must give different texts, which a single fixed message would not.
    EXPECT_NE(m, mensajeError(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace lumbaro::plataforma
