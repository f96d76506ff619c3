#include "trabajador/trabajador.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <latch>
#include <sstream>
#include <thread>

#include "comun/proc.hpp"
#include "comun/sandbox.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using namespace std::chrono_literals;

namespace {

const fs::path kAyudantes = fs::path(LUMBARO_DIR_FUENTE) / "tests" / "ayudantes";
const fs::path kGuardian = fs::path(LUMBARO_DIR_BUILD) / "app" / "lumbaro-guardia";

// A monotonic clock that moves only when told to; safe to read from any thread.
struct RelojFalso {
    // Fixed at construction, so that reading the time from another thread touches nothing that
    // changes except the atomic offset.
    const Instante base = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> ns{0};
    Instante ahora() const { return base + std::chrono::nanoseconds(ns.load()); }
    void avanzar(std::chrono::nanoseconds d) { ns += d.count(); }
};

// A supervisor of a fake worker (a shell script run by /bin/sh), on a driven clock whose
// stop polls advance it 100 ms each; with the guardian as the worker's parent when asked.
struct Banco {
    // The order of these members matters: the supervisor's callbacks use the clock and the hook,
    // and its data folder is the sandbox, so `t` is built last and destroyed first.
    Sandbox s;
    RelojFalso reloj;
    // Runs on each poll of a stop, on the thread that is stopping. It starts as an empty lambda
    // because calling an empty std::function would throw.
    std::function<void()> alDormir = [] {};
    Trabajador t;

    explicit Banco(const char* ayudante, bool habilitado = true, bool conGuardian = false)
        : t(
              RutasTrabajador{"/bin/sh", kAyudantes / ayudante, "/opt/bin", s.dir,
                              conGuardian ? kGuardian : fs::path()},
              habilitado, [this] { return reloj.ahora(); },
              [this](std::chrono::milliseconds d) {
                  reloj.avanzar(d);
                  alDormir();
                  std::this_thread::sleep_for(1ms);
              }) {}

    std::vector<std::string> log() const { return lineasLog(s.dir); }
    std::string ultimaLinea() const {
        auto l = log();
        return l.empty() ? "" : l.back();
    }
    // Ticks until the held worker's exit has been noticed.
    bool esperarSalida() {
        // The driven clock stands still here, so the tick that notices the exit cannot also be
        // past the relaunch wait, and an empty result means that the worker is gone.
        return esperarHasta([&] { return !t.revisar().has_value(); });
    }
    std::uint32_t fallos() { return t.situacion().fallos; }
};

// Signal 0 only asks whether the process exists. An ended child that nobody has waited for still
// exists, so false for a child of ours means ended and collected.
bool vivo(std::uint32_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

int cuenta(const std::vector<std::string>& lineas, const std::string& l) {
    return static_cast<int>(std::count(lineas.begin(), lineas.end(), l));
}

}  // namespace

TEST(Trabajador, RutasDeLaInstalacion) {
    auto r = rutasDesdeInstalacion("/usr/lib/lumbaro", "/home/a/.local/share/Lumbaro");
    EXPECT_EQ(r.rutaNode, "/usr/lib/lumbaro/bin/node/node");
    EXPECT_EQ(r.rutaScript, "/usr/lib/lumbaro/trabajador/trabajador.ts");
    EXPECT_EQ(r.dirBin, "/usr/lib/lumbaro/bin");
    EXPECT_EQ(r.dirDatos, "/home/a/.local/share/Lumbaro");
}

// With the guardian too: it ends with the signal that killed the worker, so the log says -11.
TEST(Trabajador, LasCaidasSeguidasEsperanCadaVezElDobleHasta300s) {
    // Then 300 s for ever: 70 crashes run past where a doubling without bound would overflow.
    std::vector<int> esperas{5, 10, 20, 40, 80, 160};
    esperas.resize(70, 300);
    for (bool conGuardian : {false, true}) {
        SCOPED_TRACE(conGuardian ? "con guardián" : "sin guardián");
        Banco b("revienta.sh", true, conGuardian);
        const std::size_t caidas = conGuardian ? 8 : esperas.size();
        for (std::size_t i = 0; i < caidas; ++i) {
            const int segundos = esperas[i];
            auto pid = b.t.revisar();
            ASSERT_TRUE(pid) << b.ultimaLinea();
            EXPECT_EQ(b.ultimaLinea(), "trabajador lanzado (pid " + std::to_string(*pid) + ")");
            ASSERT_TRUE(b.esperarSalida());
            EXPECT_EQ(b.ultimaLinea(),
                      "el trabajador salió con -11 después de 0 s: lo relanzo en " +
                          std::to_string(segundos) + " s");
            b.reloj.avanzar(std::chrono::seconds(segundos) - 1ms);
            EXPECT_FALSE(b.t.revisar()) << "relaunched before " << segundos << " s";
            b.reloj.avanzar(1ms);
        }
        EXPECT_EQ(b.fallos(), caidas);
    }
}

TEST(Trabajador, UnaCorridaDeMasDe600sReiniciaLaSerie) {
    Banco b("revienta.sh");
    struct Caso {
        std::chrono::seconds corrida;
        int espera;
    } casos[] = {{0s, 5}, {600s, 10}, {601s, 5}, {0s, 10}};
    // Traced: the first crash waits 5 s; a run of exactly 600 s is not over the limit, so the
    // second waits 10 s; 601 s starts the series again at 5 s; the next short run doubles that to
    // 10 s.
    for (auto& c : casos) {
        ASSERT_TRUE(b.t.revisar());
        // The script may be dead already. To the supervisor the run lasts until a tick notices its
        // end, so moving the clock before that tick makes a long run out of a short one.
        b.reloj.avanzar(c.corrida);
        ASSERT_TRUE(b.esperarSalida());
        EXPECT_EQ(b.ultimaLinea(), "el trabajador salió con -11 después de " +
                                       std::to_string(c.corrida.count()) + " s: lo relanzo en " +
                                       std::to_string(c.espera) + " s");
        b.reloj.avanzar(std::chrono::seconds(c.espera));
    }
}

TEST(Trabajador, ConCodigo3EsperaElAltaHastaHabilitar) {
    Banco b("sale3.sh");
    ASSERT_TRUE(b.t.revisar());
    ASSERT_TRUE(b.esperarSalida());
    EXPECT_EQ(b.ultimaLinea(), "el trabajador espera el alta: queda para «Conectar»");
    EXPECT_TRUE(b.t.esperando_alta());
    EXPECT_EQ(b.fallos(), 0u);
    // An hour is far beyond the longest crash wait of 300 s, so what holds the worker back is the
    // missing registration and not a timer.
    b.reloj.avanzar(1h);
    EXPECT_FALSE(b.t.revisar());
    EXPECT_EQ(cuenta(b.log(), "el trabajador espera el alta: queda para «Conectar»"), 1);

    b.t.habilitar();
    EXPECT_FALSE(b.t.esperando_alta());
    EXPECT_TRUE(b.t.revisar()) << "the next tick launches";
}

TEST(Trabajador, SinHabilitarNoLanza) {
    Banco b("eco.sh", false);
    b.reloj.avanzar(1h);
    EXPECT_FALSE(b.t.revisar());
    // Being disabled is no error: the ticks launch nothing and log nothing.
    EXPECT_TRUE(b.log().empty());
    b.t.habilitar();
    EXPECT_TRUE(b.t.habilitado());
    EXPECT_TRUE(b.t.revisar());
}

TEST(Trabajador, SiFaltaNodeOElScriptReintentaCada60s) {
    Sandbox s;
    RelojFalso reloj;
    Trabajador t(
        RutasTrabajador{s / "bin/node/node", s / "trabajador/trabajador.ts", s / "bin", s.dir},
        true, [&] { return reloj.ahora(); });
    std::string falta = "falta " + (s / "bin/node/node").string() + " o " +
                        (s / "trabajador/trabajador.ts").string();
    EXPECT_FALSE(t.revisar());
    EXPECT_EQ(lineasLog(s.dir), std::vector<std::string>{falta});
    // After 59 s the log still has its one line; at 60 s exactly the files are looked for again
    // and the same line is added.
    reloj.avanzar(59s);
    EXPECT_FALSE(t.revisar());
    EXPECT_EQ(lineasLog(s.dir).size(), 1u);
    reloj.avanzar(1s);
    EXPECT_FALSE(t.revisar());
    EXPECT_EQ(lineasLog(s.dir), (std::vector<std::string>{falta, falta}));
    // Missing files are not counted as failures, which is why this retry keeps to 60 s and does
    // not double.
    EXPECT_EQ(t.situacion().fallos, 0u);
}

TEST(Trabajador, SiNoSePuedeLanzarEsperaSegunLosFallos) {
    Sandbox s;
    RelojFalso reloj;
    // The file is there, so the check for missing files passes and the launch itself fails. That
    // does count as a failure, and the waits grow 5, 10, 20 s as after crashes.
    escribirArchivo(s / "node", "no es un programa");  // exists, cannot be executed
    escribirArchivo(s / "trabajador.ts", "");
    Trabajador t(RutasTrabajador{s / "node", s / "trabajador.ts", s.dir, s.dir}, true,
                 [&] { return reloj.ahora(); });
    for (auto espera : {5s, 10s, 20s}) {
        EXPECT_FALSE(t.revisar());
        EXPECT_EQ(lineasLog(s.dir).back(), "no se pudo lanzar el trabajador: Permission denied");
        auto antes = lineasLog(s.dir).size();
        reloj.avanzar(espera - 1ms);
        EXPECT_FALSE(t.revisar());
        EXPECT_EQ(lineasLog(s.dir).size(), antes);
        reloj.avanzar(1ms);
    }
}

TEST(Trabajador, AlternarPausaDesdeVariosHilosNoPierdeNingunCambio) {
    Banco b("eco.sh");
    ASSERT_TRUE(b.t.revisar());
    // 8 threads × 100 flips, let go at once: an even count, so a flip lost to a read-then-write
    // race would leave the flag set. Each flip tells the worker what it made, so the worker's
    // lines alternate only when the flip and its line are one step; the answers likewise.
    constexpr int kHilos = 8, kVueltas = 100;
    std::latch salida(kHilos);
    std::atomic<int> enPausa{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h)
        hilos.emplace_back([&] {
            salida.arrive_and_wait();
            for (int k = 0; k < kVueltas; ++k) enPausa += b.t.alternarPausa();
        });
    for (auto& h : hilos) h.join();
    EXPECT_EQ(enPausa.load(), kHilos * kVueltas / 2);
    EXPECT_FALSE(b.t.situacion().pausado);
    EXPECT_TRUE(b.t.alternarPausa());
    const std::size_t total = kHilos * kVueltas + 1;
    std::vector<std::string> lineas;
    ASSERT_TRUE(esperarHasta([&] {
        std::istringstream texto(leerArchivo(b.s / "entrada.txt"));
        lineas.clear();
        for (std::string l; std::getline(texto, l);) lineas.push_back(l);
        return lineas.size() >= total;
    })) << lineas.size()
        << " de " << total << " líneas";
    EXPECT_EQ(lineas.size(), total);
    for (std::size_t i = 0; i < lineas.size(); ++i)
        ASSERT_EQ(lineas[i], i % 2 == 0 ? "pausar" : "reanudar") << "línea " << i;
    b.t.parar_para_salir();
}

TEST(Trabajador, LaSituacionLeeTodoJunto) {
    Banco b("eco.sh", false);
    auto s = b.t.situacion();
    EXPECT_FALSE(s.pid);
    EXPECT_FALSE(s.habilitado);
    b.t.habilitar();
    b.t.pausar(true);
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    s = b.t.situacion();
    EXPECT_EQ(s.pid, pid);
    EXPECT_TRUE(s.pausado);
    EXPECT_TRUE(s.habilitado);
    EXPECT_FALSE(s.esperandoAlta);
    EXPECT_TRUE(s.entradaAbierta);
    b.t.parar_para_alta();
    s = b.t.situacion();
    EXPECT_FALSE(s.pid);
    EXPECT_TRUE(s.esperandoAlta);
    EXPECT_FALSE(s.entradaAbierta);
}

TEST(Trabajador, PausadoAntesDeLanzarLeMandaPausarPrimeroYLuegoLasLineas) {
    Banco b("eco.sh");
    // The flag outlives the lack of a worker and is sent on launch as the first line, so a worker
    // started during a pause learns of it before anything else.
    b.t.pausar(true);  // no worker yet: only the flag
    EXPECT_TRUE(b.t.pausado());
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    b.t.enviar("sistema {\"cargador\":true,\"bateria\":false,\"pantallaCompleta\":false}");
    b.t.pausar(false);
    EXPECT_EQ(b.t.revisar(), pid);
    EXPECT_EQ(b.t.pid(), pid);

    b.t.parar_para_salir();
    // The exact text checks order as well as content: the pause set before the launch, the line
    // passed on as given with a newline added, the resume, and "parar" last.
    EXPECT_EQ(leerArchivo(b.s / "entrada.txt"),
              "pausar\n"
              "sistema {\"cargador\":true,\"bateria\":false,\"pantallaCompleta\":false}\n"
              "reanudar\n"
              "parar\n");
    EXPECT_EQ(leerArchivo(b.s / "argumentos.txt"),
              (kAyudantes / "eco.sh").string() + "\n--dir\n" + b.s.dir.string() +
                  "\n--bin\n/opt/bin\n--sin-navegador\n" + kAyudantes.string() + "\n");
    auto log = b.log();
    EXPECT_EQ(log.back(), "el trabajador salió con 0");
    EXPECT_EQ(cuenta(log, "el trabajador no contestó: lo maté"), 0);
    EXPECT_FALSE(vivo(*pid));
    EXPECT_FALSE(b.t.pid());
}

TEST(Trabajador, DespuesDeSalirNoSeLanzaNuncaMas) {
    Banco b("eco.sh");
    ASSERT_TRUE(b.t.revisar());
    b.t.parar_para_salir();
    // Elsewhere either of these calls makes the next tick launch. After the stop for exit neither
    // may, however much time goes by.
    b.t.habilitar();
    b.t.reiniciar();
    for (int i = 0; i < 3; ++i) {
        b.reloj.avanzar(1h);
        EXPECT_FALSE(b.t.revisar());
    }
    auto log = b.log();
    EXPECT_EQ(cuenta(log, "el trabajador salió con 0"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](auto& l) { return l.starts_with("trabajador lanzado"); }),
              1);
}

TEST(Trabajador, ParadaSinTrabajadorSoloAplicaSuPasoFinal) {
    Banco b("eco.sh", false);
    // With no process there is nothing to wait for or log, but the state that the stop leaves
    // behind is still set, and the stopping flag must not stay up.
    b.t.parar_para_alta();
    EXPECT_TRUE(b.t.esperando_alta());
    EXPECT_TRUE(b.log().empty());
    EXPECT_FALSE(b.t.situacion().parando);
}

TEST(Trabajador, HabilitarConElTrabajadorCorriendoNoLoToca) {
    Banco b("revienta.sh");
    ASSERT_TRUE(b.t.revisar());
    ASSERT_TRUE(b.esperarSalida());
    // Gets past the 5 s wait of the first crash. The second crash then leaves a 10 s wait pending,
    // which habilitar() has to cancel at the end of the test.
    b.reloj.avanzar(5s);
    ASSERT_TRUE(b.t.revisar());
    ASSERT_TRUE(b.esperarSalida());
    EXPECT_EQ(b.fallos(), 2u);

    // A second supervisor with a healthy worker: enabling it again must keep the same process and
    // not launch another.
    Banco e("eco.sh");
    auto pid = e.t.revisar();
    ASSERT_TRUE(pid);
    e.t.habilitar();
    EXPECT_EQ(e.t.revisar(), pid);
    EXPECT_TRUE(vivo(*pid));
    EXPECT_EQ(cuenta(e.log(), "trabajador lanzado (pid " + std::to_string(*pid) + ")"), 1);

    // The reset counters serve the next launch only.
    b.t.habilitar();
    EXPECT_EQ(b.fallos(), 0u);
    EXPECT_TRUE(b.t.revisar()) << "launches now, not after the pending 10 s";
}

// With the guardian too: the kill is its end request, which it must not take for a stop.
TEST(Trabajador, ElQueIgnoraPararMuereALos10s) {
    for (bool conGuardian : {false, true}) {
        SCOPED_TRACE(conGuardian ? "con guardián" : "sin guardián");
        Banco b("sordo.sh", true, conGuardian);
        auto pid = b.t.revisar();
        ASSERT_TRUE(pid);
        auto inicio = b.reloj.ahora();
        bool vivoA9s = false;
        b.alDormir = [&] {
            if (b.reloj.ahora() - inicio == 9900ms) vivoA9s = vivo(*pid);
        };
        b.t.reiniciar();
        auto tardo = b.reloj.ahora() - inicio;
        EXPECT_TRUE(vivoA9s);
        EXPECT_GE(tardo, 10s);
        // The guardian's kill of the tree takes a few more polls; one that ignored it would let the
        // 5 s wait after the kill run out.
        EXPECT_LE(tardo, conGuardian ? 12s : 10200ms);
        EXPECT_EQ(b.ultimaLinea(), "el trabajador no contestó: lo maté");
        EXPECT_EQ(cuenta(b.log(), "el trabajador salió con -9"), 0);
        EXPECT_FALSE(vivo(*pid)) << "killed and collected";
        EXPECT_TRUE(b.t.revisar()) << "reiniciar relaunches at the next tick";
    }
}

TEST(Trabajador, OtraParadaMientrasUnaEsperaNoDejaLanzarUnSegundo) {
    Banco b("sordo.sh");
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    std::atomic<bool> soltar{false};
    std::atomic<bool> esperando{false};
    // Holds the first stop inside its poll for as long as the test needs. It is set before the
    // thread starts, so the two threads don't race on the hook itself.
    b.alDormir = [&] {
        esperando = true;
        while (!soltar) std::this_thread::sleep_for(1ms);
    };
    std::thread parada([&] { b.t.reiniciar(); });
    ASSERT_TRUE(esperarHasta([&] { return esperando.load(); }));
    EXPECT_FALSE(b.t.pid()) << "the process is out while the stop waits";

    // If this call waited as well, it would spin in the hook until `soltar` is set, which only
    // this same thread does further down: the test would hang.
    b.t.parar_para_alta();  // finds no process: returns at once
    b.t.habilitar();
    // Registration and enabling would both allow a launch now; the stop still under way is what
    // forbids it, or two workers would share one data folder.
    EXPECT_FALSE(b.t.revisar()) << "the first stop still waits for the old worker";
    EXPECT_TRUE(vivo(*pid));

    soltar = true;
    parada.join();
    EXPECT_FALSE(vivo(*pid));
    EXPECT_TRUE(b.t.revisar());
}

TEST(Trabajador, UnaLineaAUnTrabajadorQueCerroSuEntradaNoMataAlSupervisor) {
    Banco b("cierra.sh");
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    // The script leaves this file as its sign. Writing sooner could still reach an open pipe and
    // succeed, and the broken one would go untested.
    ASSERT_TRUE(esperarHasta([&] { return fs::exists(b.s / "cerrada"); }));
    // A write to a pipe without a reader raises SIGPIPE, which by default ends the process;
    // getting past this line shows that the supervisor survives it.
    b.t.enviar("sistema {}");
    EXPECT_FALSE(b.t.situacion().entradaAbierta) << "the failed write closed the pipe";
    b.t.pausar(true);  // dropped quietly
    EXPECT_EQ(b.t.revisar(), pid) << "the process itself is left alone";
}

TEST(Trabajador, SiMatanAlSupervisorSuTrabajadorTerminaConEl) {
    Sandbox s;
    // Orphans come to this test process, which can then see how the worker ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    pid_t supervisor = ::fork();
    if (supervisor == 0) {
        ::close(tubo[0]);
        Trabajador t(RutasTrabajador{"/bin/sh", kAyudantes / "sordo.sh", "/opt/bin", s.dir}, true);
        auto pid = t.revisar();
        // 0 stands for "not launched", since no worker has that pid, so the parent gets an answer
        // either way.
        std::uint32_t valor = pid.value_or(0);
        (void)!::write(tubo[1], &valor, sizeof valor);
        // The child must never leave this block, or a second copy of the test run would go on from
        // here.
        for (;;) ::pause();
    }
    ::close(tubo[1]);
    std::uint32_t trabajador = 0;
    auto leidos = ::read(tubo[0], &trabajador, sizeof trabajador);
    ::close(tubo[0]);
    ::kill(supervisor, SIGKILL);
    ::waitpid(supervisor, nullptr, 0);
    // Checked only after the supervisor has been killed and collected, so that a failure here
    // doesn't leave it behind.
    ASSERT_EQ(leidos, static_cast<ssize_t>(sizeof trabajador));
    ASSERT_NE(trabajador, 0u);

    int st = 0;
    bool recogido = esperarHasta([&] {
        // Until the supervisor's death hands the orphan to this process, waitpid fails with -1,
        // and while it is still running it gives 0; the pid itself means ended and collected.
        return ::waitpid(static_cast<pid_t>(trabajador), &st, WNOHANG) ==
               static_cast<pid_t>(trabajador);
    });
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // A worker that did outlive its supervisor is killed before the assertion reports it, so it
    // doesn't linger after the tests.
    if (!recogido) ::kill(static_cast<pid_t>(trabajador), SIGKILL);
    ASSERT_TRUE(recogido) << "the worker outlived its supervisor";
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
}

namespace {

// This process's children running the program of that name.
std::vector<pid_t> hijosLlamados(const std::string& nombre) {
    std::vector<pid_t> r;
    for (auto& e : fs::directory_iterator("/proc")) {
        auto pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        const std::string stat = leerDeProc(e.path() / "stat");
        auto cierre = stat.rfind(')');
        if (cierre == std::string::npos) continue;
        auto comm = stat.substr(stat.find('(') + 1, cierre - stat.find('(') - 1);
        if (comm == nombre.substr(0, 15) && std::atoi(stat.c_str() + cierre + 4) == ::getpid())
            r.push_back(pid);
    }
    return r;
}

}  // namespace

// A worker that the kill does not end at once (played by its guardian held stopped, as a worker
// stuck in uninterruptible I/O would be): the stop waits a bounded time after the kill, says what
// was left, and returns, so the exit completes.
TEST(Trabajador, LaEsperaTrasMatarTieneLimite) {
    ASSERT_TRUE(fs::exists(kGuardian));
    Sandbox s;
    RelojFalso reloj;
    Trabajador t(
        RutasTrabajador{"/bin/sh", kAyudantes / "sordo.sh", "/opt/bin", s.dir, kGuardian}, true,
        [&] { return reloj.ahora(); },
        [&](std::chrono::milliseconds d) {
            reloj.avanzar(d);
            std::this_thread::sleep_for(1ms);
        });
    auto pid = t.revisar();
    ASSERT_TRUE(pid);
    auto guardianes = hijosLlamados("lumbaro-guardia");
    ASSERT_EQ(guardianes.size(), 1u);
    ::kill(guardianes[0], SIGSTOP);
    // The stop runs on its own thread so that one without a limit shows up as a timeout after 30
    // real seconds instead of hanging the test.
    auto parada = std::async(std::launch::async, [&] { t.parar_para_salir(); });
    bool termino = parada.wait_for(30s) == std::future_status::ready;
    ::kill(guardianes[0], SIGCONT);
    parada.wait();
    ::waitpid(guardianes[0], nullptr, 0);
    // The verdict was stored earlier and is asserted only here, once the guardian has been resumed
    // and collected: a return before that would leave it stopped and the future waiting in its
    // destructor.
    ASSERT_TRUE(termino) << "the stop waited without limit";
    auto log = lineasLog(s.dir);
    EXPECT_EQ(cuenta(log, "el trabajador no contestó: lo maté"), 1);
    EXPECT_EQ(cuenta(log, "el trabajador (pid " + std::to_string(*pid) +
                              ") sigue ahí 5 s después de matarlo: sigo sin esperarlo"),
              1);
}

namespace {

// Running, neither gone from /proc nor a zombie left for its new parent.
bool corre(pid_t pid) {
    std::string stat = leerDeProc(fs::path("/proc") / std::to_string(pid) / "stat");
    auto cierre = stat.rfind(')');
    return cierre != std::string::npos && stat.size() > cierre + 2 && stat[cierre + 2] != 'Z';
}

// The worker's parent: its guardian.
pid_t padreDe(std::uint32_t pid) {
    std::string stat = leerDeProc(fs::path("/proc") / std::to_string(pid) / "stat");
    auto cierre = stat.rfind(')');
    return cierre == std::string::npos ? 0 : std::atoi(stat.c_str() + cierre + 4);
}

// The pids arbol.sh wrote, the orphan in a session of its own last.
std::vector<pid_t> arbolDe(const Banco& b) {
    std::vector<pid_t> r;
    if (!esperarHasta([&] { return fs::exists(b.s / "arbol"); })) return r;
    std::istringstream lineas(leerArchivo(b.s / "arbol"));
    for (pid_t p; lineas >> p;) r.push_back(p);
    return r;
}

void matarLosQueQuedan(const std::vector<pid_t>& pids) {
    for (pid_t p : pids)
        if (corre(p)) ::kill(p, SIGKILL);
}

}  // namespace

// The guardian, a child subreaper, holds the orphans that left the worker's group and session:
// the kill at 10 s ends them all.
TEST(Trabajador, ConGuardianLaParadaAcabaConTodoElArbol) {
    Banco b("arbol.sh", true, true);
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    auto arbol = arbolDe(b);
    ASSERT_EQ(arbol.size(), 3u);
    arbol.push_back(static_cast<pid_t>(*pid));
    b.t.reiniciar();
    EXPECT_EQ(b.ultimaLinea(), "el trabajador no contestó: lo maté");
    for (pid_t p : arbol) EXPECT_TRUE(esperarHasta([&] { return !corre(p); })) << p;
    matarLosQueQuedan(arbol);
}

// A service manager's stop sends SIGTERM to the guardian as to everything else of ours: the
// worker is asked with "parar" and its exit is its own.
TEST(Trabajador, UnSigtermDeFueraAlGuardianPideParar) {
    Banco b("eco.sh", true, true);
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    ASSERT_TRUE(esperarHasta([&] { return fs::exists(b.s / "argumentos.txt"); }));
    ::kill(padreDe(*pid), SIGTERM);
    ASSERT_TRUE(b.esperarSalida());
    EXPECT_EQ(leerArchivo(b.s / "entrada.txt"), "parar\n");
    EXPECT_EQ(b.ultimaLinea(), "el trabajador salió con 0 después de 0 s: lo relanzo en 5 s");
}

// A worker that ignores that "parar" is killed with its tree once the stop's bound has run out
// (here 300 ms, given at launch), not at once.
TEST(Trabajador, UnSigtermDeFueraAlGuardianMataAlVencerElPlazo) {
    Sandbox s;
    plataforma::Lanzamiento l{
        .programa = "/bin/sh",
        .argumentos = {(kAyudantes / "arbol.sh").string(), "--dir", s.dir.string()},
        .directorio = s.dir,
        .guardian = kGuardian,
        .plazoParada = 300ms};
    auto lanzado = plataforma::lanzar(l);
    ASSERT_TRUE(lanzado) << lanzado.error();
    auto& p = lanzado->proceso;
    ASSERT_TRUE(esperarHasta([&] { return fs::exists(s / "arbol"); }));
    std::vector<pid_t> arbol;
    std::istringstream lineas(leerArchivo(s / "arbol"));
    for (pid_t x; lineas >> x;) arbol.push_back(x);
    arbol.push_back(static_cast<pid_t>(p.pid));
    ::kill(static_cast<pid_t>(p.pidGuardian), SIGTERM);
    // The file exists a moment before the line is in it.
    EXPECT_TRUE(esperarHasta([&] { return leerArchivo(s / "entrada.txt") == "parar\n"; }))
        << leerArchivo(s / "entrada.txt");
    std::optional<int> codigo;
    EXPECT_TRUE(esperarHasta([&] {
        auto r = plataforma::sondear(p);
        if (r && *r) codigo = *r;
        return codigo.has_value();
    }));
    EXPECT_EQ(codigo, -9);
    for (pid_t x : arbol) EXPECT_TRUE(esperarHasta([&] { return !corre(x); })) << x;
    matarLosQueQuedan(arbol);
    plataforma::liberar(p);
    plataforma::cerrar(lanzado->entrada);
}

// Whatever the guardian was doing when it was killed, what stayed in its session goes too; the
// supervisor reports the exit as the guardian's (-9) and relaunches. A descendant that moved to
// a session of its own while the guardian held it is the one thing that can escape then.
TEST(Trabajador, SiMatanAlGuardianNoQuedaNadaDeSuSesion) {
    struct Caso {
        const char* nombre;
        std::function<void(Banco&, pid_t guardian)> matar;
    } casos[] = {
        {"mientras trabaja", [](Banco&, pid_t g) { ::kill(g, SIGKILL); }},
        {"durante su propia parada",
         [](Banco& b, pid_t g) {
             ::kill(g, SIGTERM);
             ASSERT_TRUE(esperarHasta([&] { return fs::exists(b.s / "entrada.txt"); }));
             ::kill(g, SIGKILL);
         }},
        {"detenido",
         [](Banco&, pid_t g) {
             ::kill(g, SIGSTOP);
             ::kill(g, SIGKILL);
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Banco b("arbol.sh", true, true);
        auto pid = b.t.revisar();
        ASSERT_TRUE(pid);
        auto arbol = arbolDe(b);
        ASSERT_EQ(arbol.size(), 3u);
        const pid_t aparte = arbol.back();
        arbol.pop_back();
        arbol.push_back(static_cast<pid_t>(*pid));
        const pid_t guardian = padreDe(*pid);
        ASSERT_GT(guardian, 1);
        c.matar(b, guardian);
        ASSERT_TRUE(b.esperarSalida());
        EXPECT_TRUE(b.ultimaLinea().starts_with("el trabajador salió con -9 después de "))
            << b.ultimaLinea();
        for (pid_t p : arbol) EXPECT_TRUE(esperarHasta([&] { return !corre(p); })) << p;
        arbol.push_back(aparte);
        matarLosQueQuedan(arbol);
    }
}

// Killed while the supervisor waits for its stop: the stop sees the guardian's end and the
// session is ended all the same.
TEST(Trabajador, SiMatanAlGuardianDuranteLaParadaNoQuedaNadaDeSuSesion) {
    Banco b("arbol.sh", true, true);
    auto pid = b.t.revisar();
    ASSERT_TRUE(pid);
    auto arbol = arbolDe(b);
    ASSERT_EQ(arbol.size(), 3u);
    const pid_t aparte = arbol.back();
    arbol.pop_back();
    arbol.push_back(static_cast<pid_t>(*pid));
    const pid_t guardian = padreDe(*pid);
    ASSERT_GT(guardian, 1);
    bool matado = false;
    b.alDormir = [&] {
        if (std::exchange(matado, true)) return;
        ::kill(guardian, SIGKILL);
        esperarHasta([&] { return !corre(guardian); });
    };
    b.t.reiniciar();
    EXPECT_TRUE(matado);
    EXPECT_EQ(b.ultimaLinea(), "el trabajador salió con -9");
    for (pid_t p : arbol) EXPECT_TRUE(esperarHasta([&] { return !corre(p); })) << p;
    arbol.push_back(aparte);
    matarLosQueQuedan(arbol);
}
