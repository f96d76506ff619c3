// Single instance through the helper program: later launches hand over their arguments and
// end with status 0; the running one shows a view or quits; a killed one is taken over.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "ayudantes/shell/proceso.hpp"
#include "ayudantes/shell/x11.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro::pruebas {
namespace {

using nlohmann::json;

struct UnaInstancia : ::testing::Test {
    Sandbox caja;
    PantallaX x;
    void SetUp() override {
        // A private runtime folder per test, so nothing else's lock is in the way.
        ::setenv("XDG_RUNTIME_DIR", caja.dir.c_str(), 1);
    }

    std::unique_ptr<Hijo> arrancar(std::vector<std::string> argumentos = {}) {
        auto h = std::make_unique<Hijo>(std::move(argumentos));
        EXPECT_TRUE(h->esperarLinea("ventana ")) << ::testing::PrintToString(h->todas());
        return h;
    }

    Window ventanaDe(Hijo& h) { return std::stoul(h.esperarLinea("ventana ")->substr(8)); }

    fs::path archivo(const char* extension) const {
        return caja / (std::string(manifiesto::identificador) + extension);
    }
};

// Connects to the instance's socket and says nothing; -1 when the connection is not taken.
int conexionMuda(const fs::path& ruta) {
    sockaddr_un dir{};
    dir.sun_family = AF_UNIX;
    std::memcpy(dir.sun_path, ruta.c_str(), ruta.native().size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool hecha = esperarHasta(
        [&] { return ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0; },
        std::chrono::seconds(2));
    if (!hecha) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Hands over the folder and the arguments as a later launch does; the instance's answer ("ok",
// "sa"), or nothing when it closed without one.
std::string entregarCrudo(const fs::path& ruta, const std::vector<std::string>& argumentos) {
    int fd = conexionMuda(ruta);
    if (fd < 0) return "sin conexión";
    std::string mensaje = std::string("/", 1) + '\0';
    for (const auto& a : argumentos) mensaje += a + '\0';
    int bloqueante = ::fcntl(fd, F_GETFL) & ~O_NONBLOCK;
    ::fcntl(fd, F_SETFL, bloqueante);
    std::string acuse;
    if (::send(fd, mensaje.data(), mensaje.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(mensaje.size()) &&
        ::shutdown(fd, SHUT_WR) == 0) {
        char bufer[2];
        for (ssize_t n; acuse.size() < 2 && (n = ::recv(fd, bufer, 2 - acuse.size(), 0)) > 0;)
            acuse.append(bufer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return acuse;
}

// What the socket answers comes from its own thread, whatever the main thread is doing: held
// here, so that an answer taken from the main thread's state would show.
TEST_F(UnaInstancia, TrasSalirUnArranqueEsperaElFinYOtroSalirSeSuma) {
    auto primera = arrancar();
    struct stat st {};
    ASSERT_EQ(::stat(archivo(".sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket is its user's alone";
    primera->escribir("bloquear");
    ASSERT_TRUE(primera->esperarLinea("bloqueado"));
    const struct {
        std::vector<std::string> argumentos;
        const char* acuse;
    } filas[] = {
        {{"lumbaro", "--oculta"}, "ok"},
        {{"lumbaro", "--salir"}, "ok"},
        {{"lumbaro", "--oculta"}, "sa"},  // would be lost with the ending instance
        {{"lumbaro", "--salir"}, "ok"},   // joins the exit
    };
    for (const auto& f : filas)
        EXPECT_EQ(entregarCrudo(archivo(".sock"), f.argumentos), f.acuse)
            << ::testing::PrintToString(f.argumentos);
    primera->escribir("soltar");
    EXPECT_EQ(primera->esperarFin(std::chrono::seconds(10)), 0);
}

// A message larger than any launch's, or with more arguments, is not taken in and is said once.
TEST_F(UnaInstancia, UnMensajeDemasiadoGrandeNoSeAtiende) {
    auto primera = arrancar();
    const struct {
        const char* nombre;
        std::vector<std::string> argumentos;
        const char* acuse;
    } filas[] = {
        {"demasiado largo", {"lumbaro", std::string(70'000, 'x')}, ""},
        {"demasiados argumentos", std::vector<std::string>(258, "a"), ""},
        {"al límite de argumentos", std::vector<std::string>(256, "b"), "ok"},
        {"largo pero dentro", {"lumbaro", std::string(60'000, 'y')}, "ok"},
    };
    for (const auto& f : filas)
        EXPECT_EQ(entregarCrudo(archivo(".sock"), f.argumentos), f.acuse) << f.nombre;
    ASSERT_TRUE(esperarHasta([&] {
        int n = 0;
        for (const auto& l : primera->todas()) n += l.starts_with("otra_instancia ");
        return n == 2;
    }));
    int avisos = 0;
    for (const auto& l : primera->todas()) {
        avisos += l.starts_with("aviso descarto arranques posteriores: ");
        EXPECT_EQ(l.find("xxxxxxxx"), std::string::npos) << "the long one came through";
    }
    EXPECT_EQ(avisos, 1);
}

// While the main thread cannot take them, at most 64 launches wait; the rest are turned away
// unanswered (their launch then says it was not heard), and that is said once.
TEST_F(UnaInstancia, LosArranquesEnEsperaTienenTope) {
    auto primera = arrancar();
    primera->escribir("bloquear");
    ASSERT_TRUE(primera->esperarLinea("bloqueado"));
    int tomados = 0, sinRespuesta = 0;
    for (int i = 0; i < 80; ++i) {
        auto acuse = entregarCrudo(archivo(".sock"), {"lumbaro", "--n=" + std::to_string(i)});
        tomados += acuse == "ok";
        sinRespuesta += acuse.empty();
    }
    EXPECT_EQ(tomados, 64);
    EXPECT_EQ(sinRespuesta, 16);
    primera->escribir("soltar");
    auto llegados = [&] {
        int n = 0;
        for (const auto& l : primera->todas()) n += l.starts_with("otra_instancia ");
        return n;
    };
    EXPECT_TRUE(esperarHasta([&] { return llegados() == 64; }, std::chrono::seconds(15)));
    int avisos = 0;
    for (const auto& l : primera->todas())
        avisos += l == "aviso descarto arranques posteriores: hay demasiados esperando";
    EXPECT_EQ(avisos, 1);
    // Drained, the instance takes launches again.
    EXPECT_EQ(entregarCrudo(archivo(".sock"), {"lumbaro", "--otra"}), "ok");
    EXPECT_TRUE(esperarHasta([&] { return llegados() == 65; }));
}

TEST_F(UnaInstancia, UnArranqueTardioEntregaSusArgumentosYMuestraLaVentanita) {
    auto primera = arrancar();
    Window w = ventanaDe(*primera);
    EXPECT_FALSE(x.geometria(w).visible);

    Hijo segunda({"--oculta", "un argumento con espacios"});
    EXPECT_EQ(segunda.esperarFin(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(segunda.todas().empty()) << "the later launch went on with its own start-up";

    auto linea = primera->esperarLinea("otra_instancia ");
    ASSERT_TRUE(linea);
    std::string resto = linea->substr(15);
    auto args = json::parse(resto.substr(0, resto.find("] ") + 1));
    EXPECT_EQ(args, json({rutaPrograma(), "--oculta", "un argumento con espacios"}));
    EXPECT_EQ(json::parse(resto.substr(resto.find("] ") + 2)), fs::current_path().string());

    // "--oculta" is not looked at: the small view opens at the bottom-right.
    EXPECT_TRUE(esperarHasta([&] {
        auto g = x.geometria(w);
        return g.visible && g.x == x.anchoPantalla() - 384 - 12 &&
               g.y == x.altoPantalla() - 400 - 12;
    }));
}

TEST_F(UnaInstancia, DuranteLaPrimeraVezUnArranqueTardioMuestraPrimera) {
    auto primera = arrancar({"--primera-vez"});
    Window w = ventanaDe(*primera);
    Hijo segunda({});
    EXPECT_EQ(segunda.esperarFin(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(esperarHasta([&] {
        auto g = x.geometria(w);
        return g.visible && g.ancho == 600 && g.x == (x.anchoPantalla() - 600) / 2;
    }));
}

TEST_F(UnaInstancia, SalirTerminaLaInstanciaQueCorre) {
    auto primera = arrancar();
    Hijo segunda({"--salir"});
    EXPECT_EQ(segunda.esperarFin(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(primera->esperarLinea("saliendo"));
    EXPECT_EQ(primera->esperarFin(std::chrono::seconds(10)), 0);
}

TEST_F(UnaInstancia, DiezArranquesALaVezDanUnaInstancia) {
    std::vector<std::unique_ptr<Hijo>> hijos;
    for (int i = 0; i < 10; ++i)
        hijos.push_back(
            std::make_unique<Hijo>(std::vector<std::string>{"--n=" + std::to_string(i)}));
    auto terminados = [&] {
        int n = 0;
        for (auto& h : hijos) n += h->esperarFin(std::chrono::milliseconds(0)).has_value();
        return n;
    };
    EXPECT_TRUE(esperarHasta([&] { return terminados() == 9; }, std::chrono::seconds(15)));
    int corriendo = 0;
    for (auto& h : hijos) {
        if (h->estado) {
            EXPECT_EQ(*h->estado, 0);
        } else {
            ++corriendo;
            EXPECT_TRUE(h->esperarLinea("primera_instancia", std::chrono::seconds(1)));
        }
    }
    EXPECT_EQ(corriendo, 1);
    for (auto& h : hijos)
        if (!h->estado) {
            EXPECT_TRUE(esperarHasta(
                [&] {
                    int n = 0;
                    for (const auto& l : h->todas()) n += l.starts_with("otra_instancia ");
                    return n == 9;
                },
                std::chrono::seconds(15)));
        }
}

TEST_F(UnaInstancia, UnaInstanciaMatadaSeReemplaza) {
    {
        auto primera = arrancar();
        ::kill(primera->pid, SIGKILL);
        primera->esperarFin(std::chrono::seconds(10));
    }
    // Its lock and socket file are left behind.
    EXPECT_TRUE(esperarHasta([&] {
        for (const auto& e : fs::directory_iterator(caja.dir))
            if (e.path().extension() == ".sock") return true;
        return false;
    }));
    auto nueva = arrancar();
    EXPECT_TRUE(nueva->esperarLinea("primera_instancia", std::chrono::seconds(1)));
    Hijo otra({"--salir"});
    EXPECT_EQ(otra.esperarFin(std::chrono::seconds(10)), 0);
    EXPECT_EQ(nueva->esperarFin(std::chrono::seconds(10)), 0);
}

TEST_F(UnaInstancia, ConexionesQuietasNoDemoranUnArranqueTardio) {
    auto primera = arrancar();
    std::vector<int> mudas;
    for (int i = 0; i < 40; ++i)
        if (int fd = conexionMuda(archivo(".sock")); fd >= 0) mudas.push_back(fd);
    EXPECT_GE(mudas.size(), 16u);

    Hijo segunda({"--salir"});
    EXPECT_EQ(segunda.esperarFin(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(primera->esperarLinea("saliendo", std::chrono::seconds(5)));
    EXPECT_EQ(primera->esperarFin(std::chrono::seconds(10)), 0);
    for (int fd : mudas) ::close(fd);
}

TEST_F(UnaInstancia, UnArranqueSinAcuseLoDiceYFalla) {
    // Something holds the lock and never listens.
    int candado = ::open(archivo(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(candado, LOCK_EX | LOCK_NB), 0);
    Hijo segunda({"--salir"});
    auto estado = segunda.esperarFin(std::chrono::seconds(15));
    ASSERT_TRUE(estado);
    EXPECT_NE(*estado, 0);
    EXPECT_TRUE(segunda.esperarLinea("error_instancia ", std::chrono::seconds(1)))
        << ::testing::PrintToString(segunda.todas());
    ::close(candado);
}

TEST(UnaInstanciaSinEscucha, SueltaElCandadoYFalla) {
    Sandbox caja;
    ::setenv("XDG_RUNTIME_DIR", caja.dir.c_str(), 1);
    const std::string nombre(manifiesto::identificador);
    // Nothing can bind where the socket goes.
    fs::create_directory(caja / (nombre + ".sock"));
    auto r = plataforma::tomarInstancia({"lumbaro"});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().puedeSeguir);
    EXPECT_NE(r.error().texto.find("escuchar"), std::string::npos) << r.error().texto;
    // The lock is free again: a later launch need not wait on it.
    int fd = ::open((caja / (nombre + ".lock")).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(CandadoDeDatos, UnoPorCarpeta) {
    Sandbox caja;
    EXPECT_EQ(plataforma::tomarCandadoDatos(caja.dir), plataforma::Candado::tomado);
    EXPECT_TRUE(fs::exists(caja / "app.lock"));
    // Another holder, even in this process, finds it taken.
    EXPECT_EQ(plataforma::tomarCandadoDatos(caja.dir), plataforma::Candado::ocupado);
    Sandbox otra;
    EXPECT_EQ(plataforma::tomarCandadoDatos(otra.dir), plataforma::Candado::tomado);
    auto sinCarpeta = plataforma::tomarCandadoDatos(caja / "no-existe");
    ASSERT_FALSE(sinCarpeta);
    EXPECT_FALSE(sinCarpeta.error().empty());
}

}  // namespace
}  // namespace lumbaro::pruebas

namespace lumbaro::pruebas {
namespace {

// Hands `argumentos` to the socket as a later launch would, from a child process running as
// `uid`; the child's exit status says whether the instance acknowledged them (0), refused them
// (1), or the child could not play its part (2).
int lanzamientoDeOtroUsuario(const fs::path& socket, uid_t uid, const std::string& argumento) {
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
        sockaddr_un dir{};
        dir.sun_family = AF_UNIX;
        std::memcpy(dir.sun_path, socket.c_str(), socket.native().size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) ::_exit(2);
        const std::string mensaje = std::string("/\0", 2) + argumento + '\0';
        if (::send(fd, mensaje.data(), mensaje.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(mensaje.size()) ||
            ::shutdown(fd, SHUT_WR) != 0)
            ::_exit(1);  // cut off before the whole message went
        char acuse[2] = {};
        const bool acusado = ::recv(fd, acuse, 2, MSG_WAITALL) == 2;
        ::_exit(acusado && acuse[0] == 'o' && acuse[1] == 'k' ? 0 : 1);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 2;
}

// The socket answers only its own user, even where the file system would let another in.
TEST_F(UnaInstancia, SoloAtiendeAlMismoUsuario) {
    // Without root nothing can play another user, and a skip would leave the check unguarded.
    ASSERT_EQ(::geteuid(), 0u) << "this test plays another user and must run as root";
    auto primera = arrancar();
    ::chmod(caja.dir.c_str(), 0755);
    ::chmod(archivo(".sock").c_str(), 0777);

    EXPECT_EQ(lanzamientoDeOtroUsuario(archivo(".sock"), 65534, "--ajeno"), 1);
    // Its own user is heard: once that launch arrives, the other one has not.
    EXPECT_EQ(lanzamientoDeOtroUsuario(archivo(".sock"), ::geteuid(), "--propio"), 0);
    ASSERT_TRUE(primera->esperarLinea("otra_instancia "));
    for (const auto& l : primera->todas()) EXPECT_EQ(l.find("--ajeno"), std::string::npos) << l;
}

// Without a runtime folder the lock and socket go to a folder of this user's own under the
// temporary directory, made private; one that is not private, or not this user's, is refused.
TEST(DirEjecucion, SinXdgUsaUnaCarpetaPrivadaDelUsuario) {
    Sandbox tmp;
    const char* xdgAntes = std::getenv("XDG_RUNTIME_DIR");
    const std::string xdg = xdgAntes ? xdgAntes : "";
    const char* tmpAntes = std::getenv("TMPDIR");
    const std::string tmpdir = tmpAntes ? tmpAntes : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.dir.c_str(), 1);
    const fs::path propia = tmp / ("lumbaro-" + std::to_string(::getuid()));

    const struct {
        const char* nombre;
        std::function<void()> preparar;
        bool sirve;
    } casos[] = {
        {"nueva", [] {}, true},
        {"ya hecha", [] {}, true},
        {"abierta a otros", [&] { ::chmod(propia.c_str(), 0755); }, false},
        {"enlace a otra carpeta",
         [&] {
             fs::remove_all(propia);
             fs::create_directory(tmp / "otra");
             ::chmod((tmp / "otra").c_str(), 0700);
             fs::create_directory_symlink(tmp / "otra", propia);
         },
         false},
        {"de otro usuario",
         [&] {
             fs::remove_all(propia);
             fs::create_directory(propia);
             ::chmod(propia.c_str(), 0700);
             if (::geteuid() == 0) ::chown(propia.c_str(), 65534, 65534);
         },
         ::geteuid() != 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.preparar();
        auto dir = plataforma::dirEjecucion();
        EXPECT_EQ(dir.has_value(), c.sirve) << (dir ? dir->string() : dir.error());
        if (!c.sirve) continue;
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, propia);
        struct stat st {};
        ASSERT_EQ(::lstat(propia.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    if (xdgAntes) ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    if (tmpAntes)
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace lumbaro::pruebas
