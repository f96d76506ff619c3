#include <gtest/gtest.h>

#include "lib/enlace_alta.hpp"

using namespace lumbaro;

TEST(EnlaceAlta, SoloHttpsOHttpEnElPropioEquipo) {
    struct Caso {
        const char* direccion;
        bool permitido;
    } casos[] = {
        {"https://lumbaro.app/alta?c=1", true},
        {"HTTPS://Lumbaro.App/alta", true},
        {"http://127.0.0.1:4000/alta?c=1", true},
        {"http://localhost:4000/", true},
        {"http://LOCALHOST/alta", true},
        {"http://127.5.6.7/", true},
        {"http://[::1]:4000/alta", true},
        {"http://lumbaro.app/alta", false},
        {"http://127.0.0.1.sitio.com/", false},
        {"http://127.0.0.1@sitio.com/", false},
        {"http://sitio.com#@127.0.0.1/", false},
        // A browser reads a backslash as a slash: the host is sitio.com.
        {"http://sitio.com\\@localhost/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.256/", false},
        {"http://127.0.0/", false},
        {"http://[::1]x/", false},
        {"http://localhost.sitio.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ssh://equipo", false},
        {"https://", false},
        {"https://sitio.com/\nabro", false},
        {" https://sitio.com/", false},
        {"https://sitio.com/alta?c=1 2", false},
        {"https://sitio.com/alta?c=1\t2", false},
        {"", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(enlaceAltaPermitido(c.direccion), c.permitido) << c.direccion;
}
