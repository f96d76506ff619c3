// Paths to and from UTF-8 text as mingw's library builds them: a narrow string handed straight
// to std::filesystem::path is read in the C locale there, so "José" comes back as "JosÃ©".
#include <gtest/gtest.h>

#include <filesystem>

#include "base/texto.hpp"

namespace lumbaro {
namespace {

TEST(RutasWindows, DeYATextoUtf8) {
    struct Caso {
        const char* nombre;
        std::string texto;
        std::wstring ruta;
    };
    const Caso casos[] = {
        {"ascii", "C:\\Lumbaro\\trabajo\\a.jpg", L"C:\\Lumbaro\\trabajo\\a.jpg"},
        {"acento", "C:\\Users\\Jos\xC3\xA9\\AppData", L"C:\\Users\\Jos\u00e9\\AppData"},
        {"ideogramas", "C:\\Users\\\xE6\x97\xA5\xE6\x9C\xAC\\Lumbaro",
         L"C:\\Users\\\u65e5\u672c\\Lumbaro"},
        {"fuera del plano básico", "\xF0\x9F\x98\x80.jpg", L"\xD83D\xDE00.jpg"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(rutaDeTexto(c.texto).wstring(), c.ruta) << c.nombre;
        EXPECT_EQ(textoRuta(std::filesystem::path(c.ruta)), c.texto) << c.nombre;
    }
    // Text that is not UTF-8 names no path; half a UTF-16 pair shows as U+FFFD.
    EXPECT_TRUE(rutaDeTexto("a\xFF").empty());
    EXPECT_EQ(textoRuta(std::filesystem::path(std::wstring{L'a', wchar_t(0xD800)})),
              "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lumbaro
