#include "trabajador/estado.hpp"
#include "comun/sandbox.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

TEST(EstadoTrabajador, SoloCuentaConElPidDelTrabajadorQueCorre) {
    struct Caso {
        const char* contenido;
        std::optional<std::uint32_t> pid;
        bool valido;
    } casos[] = {
        {"{\"pid\": 4321, \"estado\": \"listo\", \"extra\": {\"x\": 1}}", 4321, true},
        {"{\"pid\": 4321, \"estado\": \"listo\"}", std::nullopt, false},
        {"{\"pid\": 4321.0}", 4321, false},
        {"{\"pid\": \"4321\"}", 4321, false},
        {"{\"pid\": -1}", 4294967295u, false},
        {"{\"estado\": \"listo\"}", 4321, false},
        {"{\"pid\": 1234}", 4321, false},
        {"[{\"pid\": 4321}]", 4321, false},
        {"\"4321\"", 4321, false},
        {"{\"pid\": 4321", 4321, false},
    };
    for (auto& c : casos) {
        Sandbox s;
        escribirArchivo(s / "estado.json", c.contenido);
        auto e = leerEstadoTrabajador(s.dir, c.pid);
        EXPECT_EQ(!e.is_null(), c.valido) << c.contenido;
        if (c.valido) {
            EXPECT_EQ(e["extra"]["x"], 1);
        }
    }
    Sandbox vacio;
    EXPECT_TRUE(leerEstadoTrabajador(vacio.dir, 1).is_null());
}
