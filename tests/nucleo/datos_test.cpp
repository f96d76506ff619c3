#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <sstream>
#include <thread>

#include "base/datos.hpp"
#include "comun/sandbox.hpp"
#include "lib/ajustes.hpp"
#include "plataforma/sistema.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono;

TEST(DirDatos, SeCreaConSusPadresYPrivado) {
    Sandbox s;
    ::setenv("XDG_DATA_HOME", (s / "a/b").c_str(), 1);
    auto dir = prepararDirDatos(plataforma::dirDatosUsuario());
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, s / "a/b/Lumbaro");
    struct stat st {};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Hora, FormatoUtc) {
    EXPECT_EQ(formatoUtc(sys_days{2027y / March / 5} + 9h + 5min + 3s + 999ms),
              "2027-03-05T09:05:03Z");
    EXPECT_EQ(formatoUtc(sys_days{1969y / December / 31} + 23h), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatoUtc(sys_days{2026y / December / 14} + 10h + 36min + 11s),
              "2026-12-14T10:36:11Z");
    EXPECT_EQ(ahoraUtc().size(), 20u);
}

TEST(Log, LineaConHoraYSaltoDeLinea) {
    Sandbox s;
    anotar(s.dir, "uno");
    anotar(s.dir, "dos\ntres");
    std::string texto = leerArchivo(s / "app.txt");
    ASSERT_EQ(texto.size(), 21 + 4 + 21 + 9);
    EXPECT_EQ(texto[20], ' ');
    EXPECT_EQ(texto.substr(21, 4), "uno\n");
    EXPECT_EQ(texto.substr(25 + 21), "dos\ntres\n");
}

TEST(Log, RotaSoloPorEncimaDeDosMiB) {
    for (std::uintmax_t tamano : {2'097'152u, 2'097'153u}) {
        Sandbox s;
        escribirArchivo(s / "app.txt", std::string(tamano, 'x'));
        escribirArchivo(s / "app.1.txt", "viejo");
        anotar(s.dir, "nueva");
        if (tamano == 2'097'152u) {
            EXPECT_EQ(fs::file_size(s / "app.txt"), tamano + 27);
            EXPECT_EQ(leerArchivo(s / "app.1.txt"), "viejo");
        } else {
            EXPECT_EQ(fs::file_size(s / "app.1.txt"), tamano);  // replaced, not appended to
            EXPECT_EQ(leerArchivo(s / "app.txt").substr(21), "nueva\n");
        }
    }
}

TEST(Log, HilosConcurrentesDejanLineasEnteras) {
    Sandbox s;
    std::vector<std::thread> hilos;
    const std::string largo(2000, 'z');  // 1.6 MB in all: below the rotation size
    std::latch salida(8);
    for (int h = 0; h < 8; ++h)
        hilos.emplace_back([&, h] {
            salida.arrive_and_wait();
            for (int i = 0; i < 100; ++i) anotar(s.dir, "hilo " + std::to_string(h) + " " + largo);
        });
    for (auto& h : hilos) h.join();
    auto lineas = lineasLog(s.dir);
    ASSERT_EQ(lineas.size(), 800u);
    for (auto& l : lineas) {
        ASSERT_TRUE(l.starts_with("hilo ")) << l.substr(0, 40);
        ASSERT_EQ(l.size(), 7 + largo.size());
    }
}

// Threads that log while the file is past the limit rotate it once: the history survives.
TEST(Log, RotacionConcurrenteNoPierdeLaHistoria) {
    Sandbox s;
    for (int ronda = 0; ronda < 200; ++ronda) {
        escribirArchivo(s / "app.txt", "historia\n");
        fs::resize_file(s / "app.txt", 2'097'153);  // sparse: just over the limit, at no cost
        // Let go at once, so they meet at the size check.
        std::latch salida(4);
        std::vector<std::thread> hilos;
        for (int h = 0; h < 4; ++h)
            hilos.emplace_back([&] {
                salida.arrive_and_wait();
                anotar(s.dir, "linea");
            });
        for (auto& h : hilos) h.join();
        std::ifstream rotado(s / "app.1.txt");
        std::string inicio(9, '\0');
        rotado.read(inicio.data(), 9);  // not the whole 2 MiB, which would be most of the test
        ASSERT_EQ(inicio, "historia\n") << "ronda " << ronda;
        EXPECT_EQ(lineasLog(s.dir).size(), 4u) << "ronda " << ronda;
    }
}

TEST(Log, DirectorioInexistentePierdeLaLineaSinFallar) {
    Sandbox s;
    anotar(s / "no-existe", "perdida");
    EXPECT_FALSE(fs::exists(s / "no-existe"));
}

TEST(Json, LecturaIndulgente) {
    Sandbox s;
    struct Caso {
        const char* contenido;
        bool nulo;
    } casos[] = {
        {"{\"a\": 1}", false},       {"  [1, 2]\n", false}, {"{\"a\": 1} basura", true}, {"", true},
        {"{\"a\": \"\xff\"}", true}, {"{\"a\": ", true},
    };
    for (auto& c : casos) {
        escribirArchivo(s / "x.json", c.contenido);
        EXPECT_EQ(leerJson(s / "x.json").is_null(), c.nulo) << c.contenido;
    }
    EXPECT_TRUE(leerJson(s / "falta.json").is_null());
}

TEST(Json, DemasiadoHondoOConMarcaDeOrdenNoEsJson) {
    auto anidado = [](int niveles, char abre, const std::string& dentro, char cierra) {
        return std::string(niveles, abre) + dentro + std::string(niveles, cierra);
    };
    struct Caso {
        std::string texto;
        bool json;
    } casos[] = {
        {anidado(256, '[', "1", ']'), true},
        {anidado(257, '[', "1", ']'), false},
        // The outer object, the arrays and the inner object: 256 levels, then 257.
        {"{\"a\":" + anidado(254, '[', "{}", ']') + "}", true},
        {"{\"a\":" + anidado(255, '[', "{}", ']') + "}", false},
        {"[\"" + std::string(1000, '[') + "\"]", true},  // brackets inside a text do not count
        {std::string(100'000, '['), false},
        {anidado(100'000, '[', "", ']'), false},
        {"\xEF\xBB\xBF{\"a\": 1}", false},
        {" \t\r\n{\"a\": 1} \n", true},
    };
    Sandbox s;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.substr(0, 40));
        EXPECT_EQ(interpretarJson(c.texto).has_value(), c.json);
        escribirArchivo(s / "x.json", c.texto);
        EXPECT_EQ(leerJson(s / "x.json").is_null(), !c.json);
    }
}

TEST(Json, SoloArchivosComunesDeHasta16MiB) {
    Sandbox s;
    const std::size_t limite = 16u << 20;
    std::string justo(limite - 1, ' ');
    justo += '1';
    escribirArchivo(s / "justo.json", justo);
    escribirArchivo(s / "pasado.json", justo + " ");
    escribirArchivo(s / "bien.json", "{\"a\": 1}");
    fs::create_symlink(s / "bien.json", s / "enlace.json");
    fs::create_symlink("/dev/zero", s / "cero.json");
    ASSERT_EQ(::mkfifo((s / "fifo.json").c_str(), 0600), 0);

    EXPECT_EQ(leerJson(s / "justo.json"), 1);
    EXPECT_TRUE(leerJson(s / "pasado.json").is_null());
    EXPECT_TRUE(leerJson(s / "enlace.json").is_null());
    EXPECT_TRUE(leerJson(s / "cero.json").is_null());
    // A FIFO must not hold the reader until someone writes to it.
    auto fifo = std::async(std::launch::async, [&] { return leerJson(s / "fifo.json"); });
    if (fifo.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "leerJson se quedó esperando en un FIFO";
        ::close(::open((s / "fifo.json").c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(fifo.get().is_null());
}

namespace {

timespec modificado(const fs::path& ruta) {
    struct stat st {};
    ::lstat(ruta.c_str(), &st);
    return st.st_mtim;
}

void ponerModificado(const fs::path& ruta, timespec t) {
    const timespec tiempos[2] = {t, t};
    ::utimensat(AT_FDCWD, ruta.c_str(), tiempos, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// The file is parsed again whenever its identity (device, inode, size, modification time in ns)
// changed, and the value is then exactly leerJson's, with all its rules; only a file rewritten
// in place to the same size and given back its old time keeps the last value.
TEST(Json, SiCambioLeeDeNuevoSoloConOtraIdentidad) {
    Sandbox s;
    const fs::path x = s / "x.json";
    const std::string hondo = std::string(257, '[') + std::string(257, ']');
    struct Caso {
        const char* nombre;
        std::function<void()> cambiar;
        bool guardado;            // the last value, not what the file says now
        bool faltoAntes = false;  // read once while missing, between the first read and the change
    } casos[] = {
        {"sin cambios", [] {}, true},
        {"otro texto del mismo tamaño y la misma hora",
         [&] {
             auto t = modificado(x);
             escribirArchivo(x, R"({"v":2})");
             ponerModificado(x, t);
         },
         true},
        {"otro texto del mismo tamaño, un nanosegundo después",
         [&] {
             auto t = modificado(x);
             escribirArchivo(x, R"({"v":2})");
             t.tv_nsec = (t.tv_nsec + 1) % 1'000'000'000;
             ponerModificado(x, t);
         },
         false},
        {"otro tamaño a la misma hora",
         [&] {
             auto t = modificado(x);
             escribirArchivo(x, R"({"v":22})");
             ponerModificado(x, t);
         },
         false},
        {"reemplazado por otro archivo igual de grande y de la misma hora",
         [&] {
             auto t = modificado(x);
             escribirArchivo(s / "otro.json", R"({"v":3})");
             ponerModificado(s / "otro.json", t);
             fs::rename(s / "otro.json", x);
         },
         false},
        {"borrado", [&] { fs::remove(x); }, false},
        {"reemplazado por un enlace",
         [&] {
             escribirArchivo(s / "bien.json", R"({"v":4})");
             fs::remove(x);
             fs::create_symlink(s / "bien.json", x);
         },
         false},
        {"reemplazado por un FIFO",
         [&] {
             fs::remove(x);
             ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0);
         },
         false},
        {"demasiado hondo", [&] { escribirArchivo(x, hondo); }, false},
        {"de vuelta tras no poder leerse",
         [&] {
             fs::remove(x);
             escribirArchivo(x, R"({"v":5})");
         },
         false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        fs::remove(x);
        escribirArchivo(x, R"({"v":1})");
        JsonLeido ultimo;
        ASSERT_EQ(leerJsonSiCambio(x, ultimo), json::parse(R"({"v":1})"));
        if (c.faltoAntes) {
            fs::remove(x);
            EXPECT_TRUE(leerJsonSiCambio(x, ultimo).is_null());
        }
        c.cambiar();
        const json ahora = leerJsonSiCambio(x, ultimo);
        if (c.guardado)
            EXPECT_EQ(ahora, json::parse(R"({"v":1})"));
        else
            EXPECT_EQ(ahora, leerJson(x));
        // Asked again with nothing changed, the same value.
        EXPECT_EQ(leerJsonSiCambio(x, ultimo), ahora);
    }
}

namespace {
std::vector<std::string> nombresEn(const fs::path& dir) {
    std::vector<std::string> nombres;
    for (auto& e : fs::directory_iterator(dir)) nombres.push_back(e.path().filename().string());
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}
}  // namespace

TEST(Json, NombresTemporales) {
    EXPECT_EQ(rutaTemporal("/d/placas.json", "7f"), fs::path("/d/placas.7f.tmp-app"));
    EXPECT_EQ(rutaTemporal("/d/datos", "7f"), fs::path("/d/datos.7f.tmp-app"));
    EXPECT_EQ(rutaTemporal("/d/.perfil", "7f"), fs::path("/d/.perfil.7f.tmp-app"));
    EXPECT_EQ(rutaTemporal("/d/a.b.c", "7f"), fs::path("/d/a.b.7f.tmp-app"));
}

TEST(Json, EscrituraAtomicaReemplazaYNoDejaTemporal) {
    Sandbox s;
    escribirArchivo(s / "placas.json", "viejo");
    ASSERT_TRUE(escribirAtomico(s / "placas.json", "nuevo"));
    EXPECT_EQ(leerArchivo(s / "placas.json"), "nuevo");
    EXPECT_EQ(nombresEn(s.dir), std::vector<std::string>{"placas.json"});
}

// Whatever already sits at the temporary name (someone's file, a link to a file, a link to a name
// not made yet) makes the creation fail: nothing is written through it.
TEST(Json, ElTemporalNoPisaNiSigueLoQueYaEsta) {
    Sandbox s;
    escribirArchivo(s / "victima", "intacta");
    const struct {
        const char* nombre;
        std::function<void(const fs::path&)> plantar;
    } casos[] = {
        {"archivo", [](const fs::path& r) { escribirArchivo(r, "ajeno"); }},
        {"enlace", [&](const fs::path& r) { fs::create_symlink(s / "victima", r); }},
        {"enlace colgado", [&](const fs::path& r) { fs::create_symlink(s / "nueva", r); }},
    };
    for (const auto& c : casos) {
        const fs::path ruta = s / (std::string(c.nombre) + ".tmp-app");
        c.plantar(ruta);
        auto r = plataforma::crearSincronizado(ruta, "x");
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), std::errc::file_exists) << c.nombre;
    }
    EXPECT_EQ(leerArchivo(s / "archivo.tmp-app"), "ajeno");
    EXPECT_EQ(leerArchivo(s / "victima"), "intacta");
    EXPECT_FALSE(fs::exists(s / "nueva"));
}

TEST(Json, BorrarTemporalesSoloQuitaLosRestos) {
    Sandbox s;
    escribirArchivo(s / "placas.5e.tmp-app", "resto");
    escribirArchivo(s / "victima", "intacta");
    fs::create_symlink(s / "victima", s / "config.1.tmp-app");
    fs::create_directory(s / "trabajo");
    escribirArchivo(s / "config.json", "{}");
    borrarTemporales(s.dir);
    EXPECT_EQ(nombresEn(s.dir), (std::vector<std::string>{"config.json", "trabajo", "victima"}));
    EXPECT_EQ(leerArchivo(s / "victima"), "intacta");
}

TEST(AppJson, PresenciaDeListoYEmpezado) {
    struct Caso {
        const char* contenido;
        bool primeraVez, habilitado;
    } casos[] = {
        {nullptr, true, false},
        {"{\"listo\": null}", true, false},
        {"{\"listo\": false}", false, false},
        {"{\"listo\": \"2026-01-01T00:00:00Z\", \"empezado\": 0}", false, true},
        {"{\"empezado\": null}", true, false},
        {"[{\"listo\": 1}]", true, false},
        {"basura", true, false},
    };
    for (auto& c : casos) {
        Sandbox s;
        if (c.contenido) escribirArchivo(s / "app.json", c.contenido);
        auto e = leerEstadoApp(s.dir);
        EXPECT_EQ(e.primeraVez, c.primeraVez) << (c.contenido ? c.contenido : "(sin archivo)");
        EXPECT_EQ(e.habilitado, c.habilitado) << (c.contenido ? c.contenido : "(sin archivo)");
    }
}

// A disk that fills up in the middle of a line (played by the file size limit): the torn line is
// taken back, the lines lost are counted in the first line written once the disk has room again,
// and the first loss of each spell is said on stderr, once. A good write ends the spell.
TEST(Registro, UnDiscoLlenoNoDejaLineasRotasYCuentaLasPerdidas) {
    Sandbox s;
    // Long enough that the limit below leaves room for the captured stderr, a file as well.
    const std::string antes = "antes " + std::string(300, '.');
    anotar(s.dir, antes);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Writes the lines with room left for part of the next line only; what stderr got.
    auto sinEspacio = [&](std::initializer_list<const char*> lineas) {
        auto anterior = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lleno = original;
        lleno.rlim_cur = fs::file_size(s / "app.txt") + 30;
        testing::internal::CaptureStderr();
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lleno), 0);
        for (const char* l : lineas) anotar(s.dir, l);
        ::setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, anterior);
        return testing::internal::GetCapturedStderr();
    };
    auto unAviso = [](const std::string& errores) {
        EXPECT_EQ(errores.find("lumbaro: no puedo escribir el registro "), 0u) << errores;
        EXPECT_EQ(errores.find("lumbaro:", 1), std::string::npos) << errores;
    };
    unAviso(sinEspacio({"una línea que no cabe entera en lo que queda", "otra"}));
    anotar(s.dir, "después");
    anotar(s.dir, "y luego");
    unAviso(sinEspacio({"la segunda vez"}));
    anotar(s.dir, "al final");

    EXPECT_EQ(lineasLog(s.dir),
              (std::vector<std::string>{antes, "se perdieron 2 líneas del registro", "después",
                                        "y luego", "se perdió 1 línea del registro", "al final"}));
    std::istringstream texto(leerArchivo(s / "app.txt"));
    for (std::string l; std::getline(texto, l);)
        EXPECT_TRUE(l.size() > 21 && l[4] == '-' && l[10] == 'T' && l[19] == 'Z' && l[20] == ' ')
            << l;
}
