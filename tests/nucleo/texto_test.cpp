// The text helpers, against the forms that break naive UTF-8 and Base64 code.
#include "base/texto.hpp"

#include <gtest/gtest.h>

using namespace lumbaro;
using namespace std::string_literals;

// The edge rows come in pairs or mark one broken rule: F4 8F BF BF decodes to U+10FFFF and passes,
// while F4 90 80 80 would be U+110000 and fails. C0 AF, E0 80 AF and F0 80 80 AF all carry the
// value 2F, a slash, in more bytes than it needs. The NUL row needs its s suffix, or the text
// would end at "a" and be valid.
TEST(Texto, Utf8Valido) {
    struct Caso {
        const char* nombre;
        std::string texto;
        bool valido;
    } casos[] = {
        {"vacío", "", true},
        {"ASCII", "esta computadora", true},
        {"dos bytes", "compañía", true},
        {"tres bytes", "€ 5", true},
        {"cuatro bytes", "\xF0\x9F\x98\x80", true},
        {"el último punto", "\xF4\x8F\xBF\xBF", true},
        {"más allá de U+10FFFF", "\xF4\x90\x80\x80", false},
        {"byte NUL", "a\0b"s, false},
        {"continuación suelta", "\x80", false},
        {"secuencia cortada al final", "ma\xC3", false},
        {"continuación que falta", "\xE2\x82x", false},
        {"forma larga de '/'", "\xC0\xAF", false},
        {"forma larga de tres bytes", "\xE0\x80\xAF", false},
        {"forma larga de cuatro bytes", "\xF0\x80\x80\xAF", false},
        {"mitad de un par sustituto", "\xED\xA0\x80", false},
        {"byte FF", "\xFF", false},
        {"Latin-1 suelto", "ni\xF1o", false},
    };
    for (const auto& c : casos) EXPECT_EQ(esUtf8Valido(c.texto), c.valido) << c.nombre;
}

// A byte that cannot start a sequence counts as 1, not 0, so a scan that steps by the result still
// moves on.
TEST(Texto, LargoDeUnaSecuencia) {
    EXPECT_EQ(largoUtf8('a'), 1u);
    EXPECT_EQ(largoUtf8(0xC3), 2u);
    EXPECT_EQ(largoUtf8(0xE2), 3u);
    EXPECT_EQ(largoUtf8(0xF0), 4u);
    EXPECT_EQ(largoUtf8(0x80), 1u);  // a stray continuation byte
    EXPECT_EQ(largoUtf8(0xF8), 1u);
}

TEST(Texto, Base64) {
    // RFC 4648, section 10, plus bytes that use the two last letters of the alphabet.
    struct Caso {
        // A std::string keeps the three zero bytes of the last row; a C string would be empty
        // there.
        std::string bytes;
        const char* esperado;
    } casos[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
        {"\0\0\0"s, "AAAA"},
    };
    for (const auto& c : casos) EXPECT_EQ(base64(c.bytes), c.esperado) << c.bytes;
}
