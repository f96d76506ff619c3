// The variables the program sets for itself stay out of the worker's environment, with or
// without its guardian; the user's own, and one the user had set to the same name, reach it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "comun/sandbox.hpp"
#include "plataforma/linux/entorno.hpp"
#include "plataforma/proceso.hpp"

namespace lumbaro::pruebas {
namespace {

TEST(Entorno, LoPropioNoLlegaAlTrabajador) {
    Sandbox caja;
    ::setenv("LUMBARO_PRUEBA_USUARIO", "suyo", 1);
    ::setenv("LUMBARO_PRUEBA_YA_PUESTA", "del usuario", 1);
    plataforma::interno::ponerVariablePropia("LUMBARO_PRUEBA_PROPIA", "1");
    plataforma::interno::ponerVariablePropia("LUMBARO_PRUEBA_YA_PUESTA", "nuestra");
    ASSERT_STREQ(::getenv("LUMBARO_PRUEBA_PROPIA"), "1");
    ASSERT_STREQ(::getenv("LUMBARO_PRUEBA_YA_PUESTA"), "del usuario");

    struct Caso {
        const char* nombre;
        fs::path guardian;
    } casos[] = {{"sin guardián", {}},
                 {"con guardián", fs::path(LUMBARO_DIR_BUILD) / "app" / "lumbaro-guardia"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path salida = caja / (std::string(c.nombre) + ".txt");
        const std::string guion =
            "printf '%s|%s|%s' \"${LUMBARO_PRUEBA_PROPIA-ninguna}\" \"$LUMBARO_PRUEBA_USUARIO\" "
            "\"$LUMBARO_PRUEBA_YA_PUESTA\" > '" +
            salida.string() + ".tmp' && mv '" + salida.string() + ".tmp' '" + salida.string() + "'";
        auto l = plataforma::lanzar({"/bin/sh", {"-c", guion}, caja.dir, c.guardian});
        ASSERT_TRUE(l) << l.error();
        EXPECT_TRUE(esperarHasta([&] { return fs::exists(salida); }));
        EXPECT_EQ(leerArchivo(salida), "ninguna|suyo|del usuario");
        plataforma::cerrar(l->entrada);
        esperarHasta([&] {
            auto r = plataforma::sondear(l->proceso);
            return r && *r;
        });
        plataforma::liberar(l->proceso);
    }
}

}  // namespace
}  // namespace lumbaro::pruebas
