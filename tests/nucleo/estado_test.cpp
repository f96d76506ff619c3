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
        JsonLeido ultimo;
        auto e = leerEstadoTrabajador(s.dir, c.pid, ultimo);
        EXPECT_EQ(e.hay(), c.valido) << c.contenido;
        if (c.valido) {
            EXPECT_EQ(e.crudo["extra"]["x"], 1);
        }
    }
    Sandbox vacio;
    JsonLeido ultimo;
    EXPECT_FALSE(leerEstadoTrabajador(vacio.dir, 1, ultimo).hay());
}

// The members the program itself looks at, read once; the record itself stays as written.
TEST(EstadoTrabajador, LeeSusMiembrosUnaVez) {
    struct Caso {
        const char* nombre;
        const char* registro;
        std::optional<std::string> palabra, url, miniatura, tipTitulo, tipDetalle, linkAlta;
        std::optional<double> avance;
    } casos[] = {
        {"esperando el alta",
         R"({"estado": "esperando_alta", "url": "https://x/a", "avance": 1,
             "tip": ["Lumbaro: hola", "segunda", 3], "trabajo": {"miniatura": "/m.jpg"}})",
         "esperando_alta", "https://x/a", "/m.jpg", "Lumbaro: hola", "segunda", "https://x/a", 1.0},
        {"otra palabra con dirección",
         R"({"estado": "midiendo", "url": "https://x/a"})",
         "midiendo",
         "https://x/a",
         {},
         {},
         {},
         {},
         {}},
        {"tipos que no sirven",
         R"({"estado": 3, "url": null, "avance": "0.5", "tip": "no", "trabajo": {"miniatura": 1}})",
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {"tip de un texto y otra cosa",
         R"({"tip": [1, "dos"], "trabajo": []})",
         {},
         {},
         {},
         {},
         "dos",
         {},
         {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EstadoLeido e(nlohmann::json::parse(c.registro));
        EXPECT_EQ(e.crudo, nlohmann::json::parse(c.registro));
        EXPECT_EQ(e.palabra, c.palabra);
        EXPECT_EQ(e.url, c.url);
        EXPECT_EQ(e.miniatura, c.miniatura);
        EXPECT_EQ(e.tipTitulo, c.tipTitulo);
        EXPECT_EQ(e.tipDetalle, c.tipDetalle);
        EXPECT_EQ(e.linkAlta(), c.linkAlta);
        EXPECT_EQ(e.avance, c.avance);
    }
}
