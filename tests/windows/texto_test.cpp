#include <gtest/gtest.h>

#include <windows.h>

#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma {
namespace {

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

TEST(TextoWindows, IdaYVueltaEntreUtf8YUtf16) {
    for (const char* t : {"", "abc", "ñandú ☃", "\U0001F600 listo"}) EXPECT_EQ(utf8(ancho(t)), t);
    // Invalid bytes become U+FFFD.
    EXPECT_EQ(utf8(ancho("a\xFF"
                         "b")),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TextoWindows, ElMensajeDelSistemaSinSaltoFinal) {
    std::string m = mensajeError(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(m.empty());
    EXPECT_NE(m.back(), '\n');
    EXPECT_NE(m.back(), '\r');
    EXPECT_NE(m, mensajeError(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace lumbaro::plataforma
