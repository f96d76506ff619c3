// The tray's choice of picture, its tooltip, its menu and the decision of what to update.
#include "bandeja/bandeja.hpp"

#include <gtest/gtest.h>

#include "comun/sandbox.hpp"
#include "lib/app.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/foto.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using plataforma::EntradaMenu;

TEST(ElegirIcono, Tabla) {
    struct Caso {
        const char* nombre;
        const char* estado;
        double avance;
        bool faltaAlta, vivo;
        EleccionIcono esperado;
    } casos[] = {
        {"falta alta gana", "trabajando", 0.5, true, true, {IconoBandeja::atencion, 0}},
        {"sin trabajador", "trabajando", 0.5, false, false, {IconoBandeja::atencion, 0}},
        {"error", "error", 0, false, true, {IconoBandeja::atencion, 0}},
        {"sin gpu", "sin_gpu", 0, false, true, {IconoBandeja::atencion, 0}},
        {"detenido", "detenido", 0, false, true, {IconoBandeja::atencion, 0}},
        {"sin conexion", "sin_conexion", 0, false, true, {IconoBandeja::atencion, 0}},
        {"esperando alta", "esperando_alta", 0, false, true, {IconoBandeja::atencion, 0}},
        {"en pausa", "en_pausa", 0.5, false, true, {IconoBandeja::pausa, 0}},
        {"trabajando 0.49", "trabajando", 0.49, false, true, {IconoBandeja::avance, 4}},
        {"trabajando media", "trabajando", 0.0625, false, true, {IconoBandeja::avance, 1}},
        {"trabajando casi", "trabajando", 0.0624, false, true, {IconoBandeja::avance, 0}},
        {"trabajando 1.7", "trabajando", 1.7, false, true, {IconoBandeja::avance, 8}},
        {"trabajando negativo", "trabajando", -0.2, false, true, {IconoBandeja::avance, 0}},
        {"trabajando NaN", "trabajando", std::nan(""), false, true, {IconoBandeja::avance, 0}},
        {"listo", "listo", 0.9, false, true, {IconoBandeja::normal, 0}},
        {"midiendo", "midiendo", 0, false, true, {IconoBandeja::normal, 0}},
        {"arrancando", "arrancando", 0, false, true, {IconoBandeja::normal, 0}},
        {"mayusculas cuentan", "Trabajando", 0.5, false, true, {IconoBandeja::normal, 0}},
    };
    for (auto& c : casos)
        EXPECT_EQ(elegirIcono(c.estado, c.avance, c.faltaAlta, c.vivo), c.esperado) << c.nombre;
}

TEST(ComponerTooltip, UnaODosLineasCortadasA127UnidadesUtf16) {
    EXPECT_EQ(componerTooltip("Lumbaro: arrancando", ""), "Lumbaro: arrancando");
    EXPECT_EQ(componerTooltip("Lumbaro: falta empezar", "Haz clic para empezar"),
              "Lumbaro: falta empezar\nHaz clic para empezar");

    std::string enie;
    for (int i = 0; i < 200; ++i) enie += "ñ";  // two UTF-8 bytes, one UTF-16 unit
    EXPECT_EQ(componerTooltip(enie, ""), enie.substr(0, 127 * 2));

    const std::string cara = "\U0001F600";  // four UTF-8 bytes, two UTF-16 units
    struct Caso {
        std::string titulo, detalle, esperado;
    } casos[] = {
        {std::string(125, 'a') + cara, "", std::string(125, 'a') + cara},  // 127: fits
        {std::string(126, 'a') + cara, "", std::string(126, 'a')},         // 128: dropped whole
        {std::string(126, 'a') + cara + "b", "", std::string(126, 'a')},   // nothing after it
        {std::string(100, 'a'), std::string(40, 'b'),
         std::string(100, 'a') + "\n" + std::string(26, 'b')},  // the line feed counts
        {std::string(126, 'a'), "b", std::string(126, 'a') + "\n"},
        {"", "", ""},
    };
    for (auto& c : casos)
        EXPECT_EQ(componerTooltip(c.titulo, c.detalle), c.esperado) << c.titulo.size();
}

TEST(ArmarMenu, LineaDeEstado) {
    struct Caso {
        const char* titulo;
        const char* linea;
    } casos[] = {
        {"Lumbaro: arrancando", "Arrancando"},
        {"Lumbaro: falta conectar esta computadora", "Falta conectar esta computadora"},
        {"Lumbaro: Lumbaro: procesando", "Procesando"},  // every leading prefix
        {"Lumbaro: ", ""},
        {"", ""},
        {"Lumbaro", "Lumbaro"},
        {"Lumbaro:sin espacio", "Lumbaro:sin espacio"},
        {"cortando Lumbaro: x", "Cortando Lumbaro: x"},
        {"ßala", "SSala"},              // full mapping: one character becomes two
        {"ﬁn de clip", "FIn de clip"},  // the ligature U+FB01
        {"ñandú", "Ñandú"},
        {"énfasis", "Énfasis"},
        {"ǆ", "Ǆ"},
        {"123 clips", "123 clips"},
        {"\U0001F600 listo", "\U0001F600 listo"},
    };
    for (auto& c : casos) EXPECT_EQ(lineaDeEstado(c.titulo), c.linea) << c.titulo;

    std::string largo = "Lumbaro: " + std::string(200, 'x');
    EXPECT_EQ(lineaDeEstado(largo), "X" + std::string(199, 'x'));  // the menu keeps it all
}

TEST(ArmarMenu, EntradasSegunPausaYConexion) {
    auto sep = EntradaMenu{.id = "", .texto = "", .habilitada = true, .separador = true};
    auto menu = [&](const char* tercera, const char* texto) {
        return std::vector<EntradaMenu>{
            {.id = "estado", .texto = "Trabajando"}, sep,
            {.id = tercera, .texto = texto},         {.id = "abrir", .texto = "Abrir Lumbaro"},
            {.id = "ajustes", .texto = "Ajustes"},   sep,
            {.id = "salir", .texto = "Salir"},
        };
    };
    EXPECT_EQ(armarMenu("Lumbaro: trabajando", false, false), menu("pausar", "Pausar"));
    EXPECT_EQ(armarMenu("Lumbaro: trabajando", true, false), menu("pausar", "Reanudar"));
    EXPECT_EQ(armarMenu("Lumbaro: trabajando", false, true),
              menu("conectar", "Conectar esta computadora"));
    EXPECT_EQ(armarMenu("Lumbaro: trabajando", true, true),
              menu("conectar", "Conectar esta computadora"));
}

TEST(EstadoParaFoto, TextosIconoYEntradas) {
    using nlohmann::json;
    struct Caso {
        const char* nombre;
        Foto foto;
        EstadoBandeja esperado;
    };
    auto foto = [](json estado, bool vivo, bool habilitado, bool faltaAlta = false,
                   bool pausado = false) {
        Foto f;
        f.estado = std::move(estado);
        f.vivo = vivo;
        f.habilitado = habilitado;
        f.faltaAlta = faltaAlta;
        f.pausado = pausado;
        return f;
    };
    auto estado = [](IconoBandeja icono, std::uint8_t paso, std::string titulo, std::string detalle,
                     bool pausado = false, bool conectar = false) {
        return EstadoBandeja{icono, paso, std::move(titulo), std::move(detalle), pausado, conectar};
    };
    const json trabajando = {
        {"estado", "trabajando"}, {"avance", 0.49}, {"tip", {"Lumbaro: cortando", "Clip 3 de 6"}}};
    Caso casos[] = {
        {"usuario nuevo", foto(nullptr, false, false),
         estado(IconoBandeja::atencion, 0, "Lumbaro: falta empezar", "Haz clic para empezar")},
        {"habilitado sin trabajador", foto(nullptr, false, true),
         estado(IconoBandeja::atencion, 0, "Lumbaro: arrancando", "")},
        {"recien lanzado", foto(nullptr, true, true),
         estado(IconoBandeja::normal, 0, "Lumbaro: arrancando", "")},
        {"trabajando con tip", foto(trabajando, true, true),
         estado(IconoBandeja::avance, 4, "Lumbaro: cortando", "Clip 3 de 6")},
        {"avance entero", foto({{"estado", "trabajando"}, {"avance", 1}}, true, true),
         estado(IconoBandeja::avance, 8, "Lumbaro", "")},
        {"avance como texto", foto({{"estado", "trabajando"}, {"avance", "0.5"}}, true, true),
         estado(IconoBandeja::avance, 0, "Lumbaro", "")},
        {"sin palabra de estado", foto({{"avance", 0.5}}, true, true),
         estado(IconoBandeja::normal, 0, "Lumbaro", "")},
        {"tip de una cadena",
         foto({{"estado", "listo"}, {"tip", {"listo para cortar"}}}, true, true),
         estado(IconoBandeja::normal, 0, "listo para cortar", "")},
        {"tip no es arreglo", foto({{"estado", "listo"}, {"tip", "hola"}}, true, true),
         estado(IconoBandeja::normal, 0, "Lumbaro", "")},
        {"tip con numeros", foto({{"estado", "listo"}, {"tip", {1, 2}}}, true, true),
         estado(IconoBandeja::normal, 0, "Lumbaro", "")},
        {"tip con segunda cadena", foto({{"estado", "listo"}, {"tip", {7, "b", "c"}}}, true, true),
         estado(IconoBandeja::normal, 0, "Lumbaro", "b")},
        {"falta alta", foto(trabajando, true, true, true),
         estado(IconoBandeja::atencion, 0, "Lumbaro: falta conectar esta computadora",
                "Haz clic para conectarla", false, true)},
        {"esperando alta",
         foto({{"estado", "esperando_alta"}, {"tip", {"Lumbaro: esperando"}}}, true, true),
         estado(IconoBandeja::atencion, 0, "Lumbaro: esperando", "", false, true)},
        {"pausa del trabajador solo",
         foto({{"estado", "en_pausa"}, {"tip", {"Lumbaro: en pausa"}}}, true, true),
         estado(IconoBandeja::pausa, 0, "Lumbaro: en pausa", "", false)},
        {"pausa pedida", foto({{"estado", "en_pausa"}}, true, true, false, true),
         estado(IconoBandeja::pausa, 0, "Lumbaro", "", true)},
        {"deshabilitado con estado", foto(trabajando, true, false),
         estado(IconoBandeja::avance, 4, "Lumbaro: falta empezar", "Haz clic para empezar")},
    };
    for (auto& c : casos) EXPECT_EQ(estadoParaFoto(c.foto), c.esperado) << c.nombre;
}

TEST(DecidirCambios, QueSeVuelveAPoner) {
    const EstadoBandeja base{IconoBandeja::avance, 4,     "Lumbaro: cortando",
                             "Clip 3 de 6",        false, false};
    auto con = [&](auto cambio) {
        EstadoBandeja e = base;
        cambio(e);
        return e;
    };
    using C = CambiosBandeja;
    struct Caso {
        const char* nombre;
        std::optional<EstadoBandeja> antes;
        EstadoBandeja ahora;
        C esperado;
    } casos[] = {
        {"la primera vez, todo", std::nullopt, base, C{true, true, true}},
        {"vaciado por una pausa, todo", std::nullopt,
         con([](auto& e) { e.icono = IconoBandeja::atencion, e.paso = 0; }), C{true, true, true}},
        {"nada cambio", base, base, C{}},
        {"solo el detalle", base, con([](auto& e) { e.detalle = "Clip 4 de 6"; }),
         C{true, false, false}},
        {"el paso", base, con([](auto& e) { e.paso = 5; }), C{true, true, false}},
        {"el tipo de icono", base, con([](auto& e) { e.icono = IconoBandeja::pausa, e.paso = 0; }),
         C{true, true, false}},
        {"el titulo", base, con([](auto& e) { e.titulo = "Lumbaro: subiendo"; }),
         C{true, false, true}},
        {"pausado", base, con([](auto& e) { e.pausado = true; }), C{true, false, true}},
        {"conectar", base, con([](auto& e) { e.conectar = true; }), C{true, false, true}},
        {"icono y menu", base,
         con([](auto& e) { e.icono = IconoBandeja::normal, e.paso = 0, e.titulo = "x"; }),
         C{true, true, true}},
    };
    for (auto& c : casos) EXPECT_EQ(decidirCambios(c.antes, c.ahora), c.esperado) << c.nombre;

    // paso matters only while working: two pictures of another kind are the same picture.
    EstadoBandeja pausaA = con([](auto& e) { e.icono = IconoBandeja::pausa, e.paso = 0; });
    EstadoBandeja pausaB = con([](auto& e) { e.icono = IconoBandeja::pausa, e.paso = 3; });
    EXPECT_EQ(decidirCambios(pausaA, pausaB), (C{true, false, false}));
}

namespace {

struct ActualizarBandeja : ::testing::Test {
    pruebas::Sandbox sandbox;
    std::unique_ptr<App> app;

    void SetUp() override {
        prueba::reiniciarFalso();
        DatosApp datos;
        datos.dirDatos = sandbox.dir;
        datos.rutas = rutasDesdeInstalacion(sandbox / "app", sandbox.dir);
        app = std::make_unique<App>(std::move(datos));
    }
    void crearIcono() {
        ASSERT_TRUE(plataforma::crearIcono("bandeja", {}, "Lumbaro: arrancando",
                                           armarMenu("Lumbaro: arrancando", false, false), {}));
        std::lock_guard b(prueba::falso().mutex);
        prueba::falso().llamadas.clear();
    }
    // The tray calls of one tick.
    std::vector<std::string> tick(const Foto& foto) {
        {
            std::lock_guard b(prueba::falso().mutex);
            prueba::falso().llamadas.clear();
        }
        actualizarBandeja(*app, foto);
        return prueba::llamadas();
    }
    prueba::IconoFalso icono() {
        std::lock_guard b(prueba::falso().mutex);
        return prueba::falso().iconos.at("bandeja");
    }
};

Foto trabajando(double avance, const char* detalle, bool pausado = false) {
    Foto f;
    f.vivo = f.habilitado = true;
    f.pausado = pausado;
    f.estado = nlohmann::json{{"pid", 7},
                              {"estado", "trabajando"},
                              {"avance", avance},
                              {"tip", {"Lumbaro: cortando", detalle}}};
    return f;
}

}  // namespace

TEST_F(ActualizarBandeja, SinIconoNoHaceNadaNiGuardaElEstado) {
    EXPECT_TRUE(tick(trabajando(0.5, "Clip 1 de 6")).empty());
    EXPECT_FALSE(app->estadoBandeja.leer().has_value());
}

TEST_F(ActualizarBandeja, SoloTocaLoQueCambio) {
    crearIcono();
    using V = std::vector<std::string>;
    Foto nuevo;  // a new user: nothing started
    EXPECT_EQ(tick(nuevo), (V{"ponerTooltip Lumbaro: falta empezar\nHaz clic para empezar",
                              "ponerImagen", "ponerMenu Falta empezar"}));
    EXPECT_EQ(icono().imagen, dibujarIcono(IconoBandeja::atencion, 0));
    EXPECT_EQ(icono().menu, armarMenu("Lumbaro: falta empezar", false, false));

    EXPECT_TRUE(tick(nuevo).empty());

    EXPECT_EQ(
        tick(trabajando(0.49, "Clip 1 de 6")),
        (V{"ponerTooltip Lumbaro: cortando\nClip 1 de 6", "ponerImagen", "ponerMenu Cortando"}));
    EXPECT_EQ(icono().imagen, dibujarIcono(IconoBandeja::avance, 4));

    // Only the second line: the tooltip alone.
    EXPECT_EQ(tick(trabajando(0.50, "Clip 2 de 6")),
              (V{"ponerTooltip Lumbaro: cortando\nClip 2 de 6"}));
    // Progress within the same eighth changes nothing; crossing one redraws the picture.
    EXPECT_TRUE(tick(trabajando(0.52, "Clip 2 de 6")).empty());
    EXPECT_EQ(tick(trabajando(0.6, "Clip 2 de 6")),
              (V{"ponerTooltip Lumbaro: cortando\nClip 2 de 6", "ponerImagen"}));
    EXPECT_EQ(icono().imagen, dibujarIcono(IconoBandeja::avance, 5));

    // A pause empties the kept state: everything again, though the snapshot is the same.
    app->estadoBandeja.poner(std::nullopt);
    EXPECT_EQ(
        tick(trabajando(0.6, "Clip 2 de 6")),
        (V{"ponerTooltip Lumbaro: cortando\nClip 2 de 6", "ponerImagen", "ponerMenu Cortando"}));

    // The snapshot's pause flag flips the menu entry only.
    EXPECT_EQ(tick(trabajando(0.6, "Clip 2 de 6", true)),
              (V{"ponerTooltip Lumbaro: cortando\nClip 2 de 6", "ponerMenu Cortando"}));
    EXPECT_EQ(icono().menu[2].texto, "Reanudar");

    Foto alta;
    alta.vivo = alta.habilitado = true;
    alta.estado =
        nlohmann::json{{"estado", "esperando_alta"}, {"tip", {"Lumbaro: esperando el alta"}}};
    EXPECT_EQ(tick(alta), (V{"ponerTooltip Lumbaro: esperando el alta", "ponerImagen",
                             "ponerMenu Esperando el alta"}));
    EXPECT_EQ(icono().menu[2].texto, "Conectar esta computadora");
    EXPECT_EQ(icono().imagen, dibujarIcono(IconoBandeja::atencion, 0));
}

TEST_F(ActualizarBandeja, UnFalloDeLaBandejaNoImpideGuardarElEstado) {
    crearIcono();
    prueba::falso().tooltipFalla = true;  // every tray call fails
    EXPECT_EQ(tick(trabajando(0.5, "Clip 1 de 6")).size(), 3u);
    EXPECT_EQ(app->estadoBandeja.leer(), estadoParaFoto(trabajando(0.5, "Clip 1 de 6")));
    // Retried only when the state changes again.
    EXPECT_TRUE(tick(trabajando(0.5, "Clip 1 de 6")).empty());
    EXPECT_EQ(tick(trabajando(0.5, "Clip 2 de 6")).size(), 1u);
}
