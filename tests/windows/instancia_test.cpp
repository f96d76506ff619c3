// Single instance under Wine with real processes: the helper program takes the instance, a
// later launch hands over its directory and arguments and ends with 0, "--salir" ends the
// running one, the exit event reaches it when its window cannot be, a launch during its
// start-up is taken in, and a launch during the exit waits for the ending instance and takes
// its place.
#include <gtest/gtest.h>

#include "plataforma/instancia.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/windows/instancia_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using plataforma::armarMensaje;
using plataforma::partirMensaje;

TEST(MensajeInstancia, IdaYVuelta) {
    const std::vector<std::vector<std::string>> casos = {
        {},
        {"C:\\Program Files\\Lumbaro\\Lumbaro.exe"},
        {"prog", "", "--oculta"},
        {"prog", "con espacios", "ñandú ☃", "--salir"},
    };
    for (const auto& args : casos) {
        auto partes = partirMensaje(armarMensaje("C:\\dir", args));
        ASSERT_TRUE(partes);
        ASSERT_EQ(partes->size(), args.size() + 1);
        EXPECT_EQ(partes->front(), "C:\\dir");
        EXPECT_EQ(std::vector<std::string>(partes->begin() + 1, partes->end()), args);
    }
}

TEST(MensajeInstancia, UnMensajeCortadoNoSeEntrega) {
    std::string m = armarMensaje("C:\\dir", {"prog", "--salir"});
    EXPECT_FALSE(partirMensaje(std::string_view(m).substr(0, m.size() - 1)));
    EXPECT_FALSE(partirMensaje(""));
}

struct Instancias : ::testing::Test {
    CajaWindows caja;
    fs::path registro = caja / "registro.txt";

    std::unique_ptr<Hijo> lanzar(std::vector<std::wstring> args,
                                 const wchar_t* modo = L"instancia") {
        args.insert(args.begin(), {modo, registro.wstring()});
        return std::make_unique<Hijo>(ayudante(), args);
    }
    std::size_t cuantas(std::string_view comienzo) {
        std::size_t n = 0;
        for (const auto& l : lineas(registro)) n += l.starts_with(comienzo);
        return n;
    }
    bool hayLinea(std::string_view comienzo) { return cuantas(comienzo) > 0; }
};

TEST_F(Instancias, LaSegundaEntregaSusArgumentosYTerminaYSalirTerminaLaPrimera) {
    auto primera = lanzar({});
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));

    auto segunda = lanzar({L"--oculta", L"con espacios", L"ñandú"});
    EXPECT_EQ(segunda->esperarFin(std::chrono::seconds(15)), 0u);
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("otra "); }));
    auto ls = lineas(registro);
    ASSERT_EQ(ls.size(), 2u);
    std::error_code ec;
    const std::string directorio = plataforma::utf8(fs::current_path(ec).wstring());
    EXPECT_EQ(ls[1], "otra " + directorio + "|" + plataforma::utf8(ayudante().wstring()) +
                         "|--oculta|con espacios|ñandú");
    EXPECT_FALSE(primera->terminado());

    auto tercera = lanzar({L"--salir"});
    EXPECT_EQ(tercera->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(primera->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(lineas(registro).back(),
              "otra " + directorio + "|" + plataforma::utf8(ayudante().wstring()) + "|--salir");
}

// Once the instance announced its exit, a later launch is turned away instead of being taken in
// and lost with it: the launch waits, and becomes the instance once the first is gone. A later
// "--salir" is still taken in and joins the exit.
TEST_F(Instancias, DuranteLaSalidaUnArranqueEsperaYQuedaComoInstancia) {
    auto primera = lanzar({}, L"saliente");
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
    auto salir = lanzar({L"--salir"});
    EXPECT_EQ(salir->esperarFin(std::chrono::seconds(15)), 0u);
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("saliendo"); }));

    auto tardia = lanzar({L"--tardia"});
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("acuse saliendo"); }));
    // An exit takes seconds: the launch waits for it longer than for a plain handover (3 s).
    EXPECT_FALSE(tardia->esperarFin(std::chrono::seconds(4)));

    auto otraSalida = lanzar({L"--salir"});
    EXPECT_EQ(otraSalida->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(primera->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(cuantas("otra "), 2u) << "both exit requests taken in, the late launch not";
    ASSERT_TRUE(esperarHasta([&] { return cuantas("primera") == 2; }));
    EXPECT_FALSE(tardia->terminado());

    auto fin = lanzar({L"--salir"});
    EXPECT_EQ(fin->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(tardia->esperarFin(std::chrono::seconds(15)), 0u);
}

TEST_F(Instancias, UnaInstanciaMuertaSeReemplaza) {
    auto primera = lanzar({});
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
    ::TerminateProcess(primera->pi.hProcess, 1);
    ASSERT_TRUE(primera->esperarFin(std::chrono::seconds(10)));
    std::filesystem::remove(registro);

    auto nueva = lanzar({});
    EXPECT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
}

TEST_F(Instancias, SinVentanaQueConteste_ElArranqueFallaYSalirLlegaPorElEvento) {
    // An instance that holds the mutex and the event but whose window is unreachable.
    const std::wstring base = L"Local\\" + plataforma::ancho(manifiesto::identificador);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (base + L".instancia").c_str());
    HANDLE evento = ::CreateEventW(nullptr, TRUE, FALSE, (base + L".salir").c_str());
    ASSERT_TRUE(mutex && evento);

    // Nobody acknowledged it: never a silent success.
    auto otra = lanzar({L"--oculta"});
    EXPECT_EQ(otra->esperarFin(std::chrono::seconds(15)), 3u);
    EXPECT_EQ(lineas(registro),
              (std::vector<std::string>{
                  "fallo: otra instancia tiene el candado pero no recibió este arranque",
                  "mutex tomado"}));
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    fs::remove(registro);

    auto salir = lanzar({L"--salir"});
    EXPECT_EQ(salir->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(fs::exists(registro)) << "the later launch went on with its own start-up";
    ::CloseHandle(evento);

    // Without the event either, "--salir" reaches no one and says so.
    auto sinEvento = lanzar({L"--salir"});
    EXPECT_EQ(sinEvento->esperarFin(std::chrono::seconds(15)), 3u);
    EXPECT_EQ(lineas(registro).size(), 2u);
    ::CloseHandle(mutex);
}

// The window is there but takes nothing in: "--salir" gives up on it and signals the exit
// event, which the instance's main loop hears.
TEST_F(Instancias, SinVentanaQueTomeSalirTerminaLaInstanciaPorElEvento) {
    auto sorda = lanzar({}, L"sorda");
    ASSERT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
    auto salir = lanzar({L"--salir"});
    EXPECT_EQ(salir->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(sorda->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(lineas(registro), (std::vector<std::string>{"primera", "otra ||--salir"}));
}

// A launch while the instance is still starting, its main thread busy before its loop runs, is
// taken in once the loop runs: busy for longer than a launch retries a missing answer (3 s), and
// for longer than that and the send's 5 s together, as the wait for an older tray makes it.
TEST_F(Instancias, UnArranqueDuranteElArranqueSeTomaCuandoCorreElBucle) {
    for (const wchar_t* modo : {L"ocupada", L"ocupada-larga"}) {
        SCOPED_TRACE(plataforma::utf8(modo));
        fs::remove(registro);
        auto ocupada = lanzar({}, modo);
        ASSERT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
        auto segunda = lanzar({L"--oculta"});
        EXPECT_EQ(segunda->esperarFin(std::chrono::seconds(30)), 0u);
        ASSERT_TRUE(esperarHasta([&] { return hayLinea("otra "); }));
        EXPECT_TRUE(lineas(registro).back().ends_with("|--oculta"));
        auto salir = lanzar({L"--salir"});
        EXPECT_EQ(salir->esperarFin(std::chrono::seconds(15)), 0u);
        EXPECT_EQ(ocupada->esperarFin(std::chrono::seconds(15)), 0u);
    }
}

// "--salir" with no instance running ends without taking the instance's objects, so a launch
// made at that instant is not handed to a process about to end.
TEST_F(Instancias, SalirSinInstanciaNoTomaNada) {
    auto salir = lanzar({L"--salir"});
    EXPECT_EQ(salir->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(lineas(registro), (std::vector<std::string>{"ninguna", "mutex libre"}));
}

// An instance that cannot make its window lets go of the mutex, so the next launch becomes the
// instance instead of waiting on one that answers nothing.
TEST_F(Instancias, SinVentanaPropiaSueltaElMutex) {
    auto sinVentana = lanzar({}, L"sin-ventana");
    EXPECT_EQ(sinVentana->esperarFin(std::chrono::seconds(15)), 3u);
    auto ls = lineas(registro);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_TRUE(
        ls[0].starts_with("fallo: no pude escuchar a otros arranques: no pude crear la "
                          "ventana"))
        << ls[0];
    EXPECT_EQ(ls[1], "mutex libre");
    fs::remove(registro);

    auto nueva = lanzar({});
    EXPECT_TRUE(esperarHasta([&] { return hayLinea("primera"); }));
}

struct CandadoDatos : ::testing::Test {
    CajaWindows caja;
    fs::path registro = caja / "registro.txt";
    fs::path datos = caja / "datos";
    void SetUp() override { fs::create_directory(datos); }
    std::unique_ptr<Hijo> tomar() {
        return std::make_unique<Hijo>(
            ayudante(), std::vector<std::wstring>{L"candado", registro.wstring(), datos.wstring()});
    }
};

TEST_F(CandadoDatos, OtroProcesoLoTieneHastaQueTermina) {
    auto primero = tomar();
    ASSERT_TRUE(esperarHasta([&] { return lineas(registro).size() == 1; }));
    EXPECT_EQ(lineas(registro).front(), "tomado");
    EXPECT_TRUE(fs::exists(datos / "app.lock"));

    auto segundo = tomar();
    EXPECT_EQ(segundo->esperarFin(std::chrono::seconds(15)), 0u);
    EXPECT_EQ(lineas(registro), (std::vector<std::string>{"tomado", "ocupado"}));
    // And in this process as well.
    auto aqui = plataforma::tomarCandadoDatos(datos);
    ASSERT_TRUE(aqui);
    EXPECT_EQ(*aqui, plataforma::Candado::ocupado);

    // Its death lets go of it.
    ::TerminateProcess(primero->pi.hProcess, 1);
    ASSERT_TRUE(primero->esperarFin(std::chrono::seconds(10)));
    auto tercero = tomar();
    ASSERT_TRUE(esperarHasta([&] { return lineas(registro).size() == 3; }));
    EXPECT_EQ(lineas(registro).back(), "tomado");
    ::TerminateProcess(tercero->pi.hProcess, 1);
    tercero->esperarFin(std::chrono::seconds(10));
}

TEST_F(CandadoDatos, UnaCarpetaQueNoExisteEsUnError) {
    auto r = plataforma::tomarCandadoDatos(caja / "no-existe");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("no pude tomar el candado de los datos: ")) << r.error();
}

}  // namespace
}  // namespace lumbaro::pruebas
