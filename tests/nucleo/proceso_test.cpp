#include "plataforma/proceso.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <sstream>

#include "comun/proc.hpp"
#include "comun/sandbox.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono_literals;

namespace {

const fs::path kAyudantes = fs::path(LUMBARO_DIR_FUENTE) / "tests" / "ayudantes";

plataforma::Lanzamiento conSh(std::vector<std::string> args, fs::path dir = "/") {
    return {"/bin/sh", std::move(args), std::move(dir), {}};
}

std::optional<int> esperarSalida(plataforma::Proceso& p) {
    std::optional<int> codigo;
    esperarHasta([&] {
        auto r = plataforma::sondear(p);
        if (r && *r) codigo = **r;
        return codigo.has_value();
    });
    return codigo;
}

// Fields of /proc/<pid>/stat after the command name: state is [0], session [3], nice [16].
std::vector<std::string> camposStat(std::uint32_t pid) {
    const std::string s = leerDeProc("/proc/" + std::to_string(pid) + "/stat");
    std::vector<std::string> campos;
    if (s.rfind(')') == std::string::npos) return campos;
    std::istringstream resto(s.substr(s.rfind(')') + 1));
    for (std::string c; resto >> c;) campos.push_back(c);
    return campos;
}

// No child of this test program is left, not even a zombie.
bool sinHijosPendientes() {
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// That child's exit has been collected.
bool recogido(std::uint32_t pid) {
    return ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace

TEST(Proceso, ArrancaEnSuSesionConPrioridadBajaEntradaPorTuberiaYSalidaDescartada) {
    Sandbox s;
    auto l = plataforma::lanzar(conSh({(kAyudantes / "eco.sh").string(), "--dir", s.dir.string(),
                                       "--bin", "/x y", "--sin-navegador"},
                                      s.dir));
    ASSERT_TRUE(l) << l.error();
    auto pid = l->proceso.pid;
    ASSERT_TRUE(esperarHasta([&] { return fs::exists(s / "argumentos.txt"); }));

    auto campos = camposStat(pid);
    ASSERT_GT(campos.size(), 16u);
    EXPECT_EQ(campos[3], std::to_string(pid)) << "leads its own session";
    errno = 0;
    int nuestro = ::getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(std::stoi(campos[16]), std::min(nuestro + 10, 19));
    auto fd = [&](int n) {
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(n))
            .string();
    };
    EXPECT_EQ(fd(1), "/dev/null");
    EXPECT_EQ(fd(2), "/dev/null");
    EXPECT_EQ(fd(0).rfind("pipe:", 0), 0u) << fd(0);

    EXPECT_TRUE(plataforma::escribir(l->entrada, "uno dos\nparar\n"));
    EXPECT_EQ(esperarSalida(l->proceso), 0);
    EXPECT_EQ(leerArchivo(s / "argumentos.txt"),
              (kAyudantes / "eco.sh").string() + "\n--dir\n" + s.dir.string() +
                  "\n--bin\n/x y\n--sin-navegador\n" + s.dir.string() + "\n");
    EXPECT_EQ(leerArchivo(s / "entrada.txt"), "uno dos\nparar\n");
    plataforma::cerrar(l->entrada);
    plataforma::liberar(l->proceso);
    EXPECT_TRUE(recogido(pid));
}

TEST(Proceso, CodigoDeSalidaOMenosLaSenal) {
    struct Caso {
        const char* comando;
        int codigo;
    } casos[] = {{"exit 0", 0},
                 {"exit 7", 7},
                 {"exit 255", 255},
                 {"kill -TERM $$", -SIGTERM},
                 {"kill -KILL $$", -SIGKILL}};
    for (auto& c : casos) {
        auto l = plataforma::lanzar(conSh({"-c", c.comando}));
        ASSERT_TRUE(l) << l.error();
        EXPECT_EQ(esperarSalida(l->proceso), c.codigo) << c.comando;
        // Asked again, the collected code stays.
        EXPECT_EQ(plataforma::sondear(l->proceso).value(), c.codigo);
        plataforma::cerrar(l->entrada);
        plataforma::liberar(l->proceso);
        EXPECT_TRUE(recogido(l->proceso.pid));
    }
}

namespace {

const fs::path kGuardian = fs::path(LUMBARO_DIR_BUILD) / "app" / "lumbaro-guardia";

// How many descriptors this test program has open now.
std::size_t descriptoresAbiertos() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A field of /proc/<pid>/status, as written there ("SigBlk" -> "0000000000000000").
std::string campoStatus(std::uint32_t pid, std::string_view campo) {
    std::istringstream texto(leerDeProc("/proc/" + std::to_string(pid) + "/status"));
    for (std::string linea; std::getline(texto, linea);)
        if (linea.starts_with(campo) && linea.size() > campo.size() && linea[campo.size()] == ':')
            return linea.substr(linea.find_first_not_of(" \t", campo.size() + 1));
    return {};
}

}  // namespace

// Both ways of starting a child, with the guardian as its parent and without: the same errors,
// every descriptor of a failed start closed and its child collected, and a child that starts
// with no signal blocked and SIGPIPE at its default although the thread that started it blocks
// the exit signals and the program ignores SIGPIPE.
TEST(Proceso, ConYSinGuardianLosMismosErroresSenalesYDescriptores) {
    ASSERT_TRUE(fs::exists(kGuardian)) << kGuardian;
    for (const fs::path& guardian : {fs::path(), kGuardian}) {
        SCOPED_TRACE(guardian.empty() ? "sin guardián" : "con guardián");
        Sandbox s;
        escribirArchivo(s / "sin_permiso", "#!/bin/sh\n");
        struct Caso {
            plataforma::Lanzamiento lanzamiento;
            const char* error;
        } casos[] = {
            {{s / "no_existe", {}, s.dir, guardian}, "No such file or directory"},
            {{s / "sin_permiso", {}, s.dir, guardian}, "Permission denied"},
            {{"/bin/sh", {"-c", "exit 0"}, s / "sin_carpeta", guardian},
             "No such file or directory"},
        };
        const std::size_t antes = descriptoresAbiertos();
        for (auto& c : casos) {
            auto l = plataforma::lanzar(c.lanzamiento);
            ASSERT_FALSE(l) << c.lanzamiento.programa;
            EXPECT_EQ(l.error(), c.error) << c.lanzamiento.programa;
        }
        EXPECT_EQ(descriptoresAbiertos(), antes);
        EXPECT_TRUE(sinHijosPendientes()) << "the failed children were collected";

        // Started while this thread holds the exit signals back, as the program's threads do.
        // (Not from a thread that ends: the child without a guardian dies with the thread that
        // started it.)
        sigset_t salida, previa;
        sigemptyset(&salida);
        for (int senal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&salida, senal);
        ::pthread_sigmask(SIG_BLOCK, &salida, &previa);
        auto l = plataforma::lanzar({"/bin/sh", {"-c", "exec sleep 3600"}, s.dir, guardian});
        ::pthread_sigmask(SIG_SETMASK, &previa, nullptr);
        ASSERT_TRUE(l) << l.error();
        const std::uint32_t pid = l->proceso.pid;
        ASSERT_TRUE(esperarHasta([&] { return campoStatus(pid, "Name") == "sleep"; }));
        EXPECT_EQ(campoStatus(pid, "SigBlk"), "0000000000000000");
        const unsigned long long ignoradas = std::stoull(campoStatus(pid, "SigIgn"), nullptr, 16);
        EXPECT_EQ(ignoradas & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE ignored";
        plataforma::matar(l->proceso);
        plataforma::esperar(l->proceso);
        plataforma::cerrar(l->entrada);
        plataforma::liberar(l->proceso);
        EXPECT_EQ(descriptoresAbiertos(), antes);
    }
}

TEST(Proceso, EscribirAUnHijoQueCerroSuEntradaFallaSinSigpipe) {
    Sandbox s;
    auto l = plataforma::lanzar(
        conSh({(kAyudantes / "cierra.sh").string(), "--dir", s.dir.string()}, s.dir));
    ASSERT_TRUE(l) << l.error();
    ASSERT_TRUE(esperarHasta([&] { return fs::exists(s / "cerrada"); }));
    // Without SIGPIPE ignored this would end the test program.
    EXPECT_FALSE(plataforma::escribir(l->entrada, "pausar\n"));
    EXPECT_EQ(plataforma::sondear(l->proceso).value(), std::nullopt) << "the child runs on";

    plataforma::matar(l->proceso);
    plataforma::esperar(l->proceso);
    EXPECT_EQ(l->proceso.codigo, -SIGKILL);
    plataforma::cerrar(l->entrada);
    plataforma::liberar(l->proceso);
    EXPECT_TRUE(recogido(l->proceso.pid));
}

TEST(Proceso, UnaTuberiaLlenaNoBloqueaAlQueEscribe) {
    Sandbox s;
    auto l = plataforma::lanzar(conSh({"-c", "exec sleep 3600"}, s.dir));
    ASSERT_TRUE(l) << l.error();
    std::string bloque(4096, 'x');
    int escritos = 0;
    while (plataforma::escribir(l->entrada, bloque) && escritos < 1000) ++escritos;
    EXPECT_LT(escritos, 1000) << "the child never reads, so the pipe fills and the write fails";
    plataforma::matar(l->proceso);
    plataforma::esperar(l->proceso);
    plataforma::cerrar(l->entrada);
    plataforma::liberar(l->proceso);
}

namespace {

// Gone, or left as a zombie for whoever inherited it.
bool terminado(pid_t pid) {
    const std::string stat = leerDeProc("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    auto cierre = stat.rfind(')');
    return cierre != std::string::npos && stat.substr(cierre + 2, 1) == "Z";
}

pid_t leerPid(const fs::path& archivo) {
    pid_t pid = 0;
    esperarHasta([&] {
        std::istringstream(leerArchivo(archivo)) >> pid;
        return pid > 0;
    });
    return pid;
}

}  // namespace

TEST(Proceso, LoQueElHijoLanzoNoLoSobrevive) {
    const std::string guion = (kAyudantes / "con_nieto.sh").string();
    enum class Fin { pideParar, loMato, muereElPrograma };
    struct Caso {
        const char* nombre;
        Fin fin;
    } casos[] = {{"sale al pedírselo", Fin::pideParar},
                 {"lo mato", Fin::loMato},
                 {"el programa muere con kill -9", Fin::muereElPrograma}};
    for (const auto& c : casos) {
        Sandbox s;
        const fs::path archivoNieto = s / "nieto.pid";
        pid_t nieto = 0;
        if (c.fin == Fin::muereElPrograma) {
            const std::string lanzador =
                (fs::path(LUMBARO_DIR_BUILD) / "ayudantes" / "ayudante_lanzador").string();
            pid_t programa = ::fork();
            if (programa == 0) {
                ::execl(lanzador.c_str(), lanzador.c_str(), "/bin/sh", guion.c_str(),
                        archivoNieto.c_str(), nullptr);
                ::_exit(127);
            }
            ASSERT_GT(programa, 0);
            nieto = leerPid(archivoNieto);
            ASSERT_GT(nieto, 0) << c.nombre;
            ASSERT_FALSE(terminado(nieto)) << c.nombre;
            ::kill(programa, SIGKILL);
            ::waitpid(programa, nullptr, 0);
        } else {
            auto l = plataforma::lanzar(conSh({guion, archivoNieto.string()}, s.dir));
            ASSERT_TRUE(l) << l.error();
            nieto = leerPid(archivoNieto);
            ASSERT_GT(nieto, 0) << c.nombre;
            ASSERT_FALSE(terminado(nieto)) << c.nombre;
            if (c.fin == Fin::pideParar) {
                EXPECT_TRUE(plataforma::escribir(l->entrada, "parar\n"));
                EXPECT_EQ(esperarSalida(l->proceso), 0) << c.nombre;
            } else {
                plataforma::matar(l->proceso);
                plataforma::esperar(l->proceso);
                EXPECT_EQ(l->proceso.codigo, -SIGKILL) << c.nombre;
            }
            plataforma::cerrar(l->entrada);
            plataforma::liberar(l->proceso);
        }
        EXPECT_TRUE(esperarHasta([&] { return terminado(nieto); })) << c.nombre;
        if (!terminado(nieto)) ::kill(nieto, SIGKILL);
    }
}
