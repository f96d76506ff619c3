// Child processes under Wine with the helper program as a stand-in worker.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include "plataforma/proceso.hpp"
#include "plataforma/windows/proceso_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using namespace lumbaro::plataforma;

// What CommandLineToArgvW (the same rules as the C runtime) makes of our command line.
std::vector<std::string> partir(const std::wstring& linea) {
    int n = 0;
    // The returned pointers and the strings they point to are one block, so a single LocalFree
    // releases them. It can come only after each text has been converted into `r`.
    wchar_t** v = ::CommandLineToArgvW(linea.c_str(), &n);
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) r.push_back(utf8(v[i]));
    ::LocalFree(v);
    return r;
}

// A round trip: `lineaDeOrdenes` joins the arguments and `partir` splits them again. An argument
// with spaces needs quotes, and a backslash just before a quote escapes it, so `C:\Program
// Files\Lumbaro\` must end in two backslashes inside its quotes. The empty argument needs a pair
// of quotes, or it would vanish and shift the rest.
TEST(LineaDeOrdenes, CadaArgumentoVuelveTalCual) {
    const std::vector<std::string> args = {"simple",
                                           "con espacios",
                                           "",
                                           "comillas \"dentro\"",
                                           "barra\\final\\",
                                           "C:\\Program Files\\Lumbaro\\",
                                           "\\\\\"",
                                           "ñandú ☃",
                                           "tab\taquí",
                                           "--dir"};
    auto r = partir(lineaDeOrdenes(L"C:\\Program Files\\Lumbaro\\bin\\node\\node.exe", args));
    // The program's path comes first, so ten arguments give eleven elements. The check must stop
    // the test on a mismatch, because the next lines index and slice `r`.
    ASSERT_EQ(r.size(), args.size() + 1);
    EXPECT_EQ(r[0], "C:\\Program Files\\Lumbaro\\bin\\node\\node.exe");
    EXPECT_EQ(std::vector<std::string>(r.begin() + 1, r.end()), args);
}

struct Procesos : ::testing::Test {
    CajaWindows caja;
    fs::path registro = caja / "registro.txt";
    // Keeps each launched child until TearDown, which also runs when an assertion leaves the test
    // early. References into it hold only until the next launch, since growing the vector may move
    // its elements.
    std::vector<Lanzado> lanzados;

    void TearDown() override {
        // The process is ended before it is waited for, as a deaf helper would never finish by
        // itself, and released last, when nothing needs it any more. Some tests have already
        // killed or collected the child, so these calls also meet an ended process.
        for (auto& l : lanzados) {
            cerrar(l.entrada);
            matar(l.proceso);
            esperar(l.proceso);
            liberar(l.proceso);
        }
    }
    // Launches the helper in the test's own folder unless another is given. It returns a value, so
    // it cannot use ASSERT; it throws instead, which ends the test before anyone uses a child that
    // does not exist.
    Lanzado& lanzarAyudante(std::vector<std::string> args, fs::path directorio = {}) {
        auto r = lanzar({.programa = ayudante(),
                         .argumentos = std::move(args),
                         .directorio = directorio.empty() ? caja.dir : directorio});
        EXPECT_TRUE(r) << (r ? "" : r.error());
        if (!r) throw std::runtime_error("no se lanzó");
        lanzados.push_back(*r);
        return lanzados.back();
    }
    // Compares whole lines, prefix included, and reads the log again on each call.
    bool contiene(const std::string& linea) {
        for (const auto& l : lineas(registro))
            if (l == linea) return true;
        return false;
    }
    // Polls until the exit code is there. `sondear` answers in two layers: the outer one fails on
    // an error, the inner one is empty while the process runs; both count as no code yet. When the
    // time is up the result is empty, which equals no number, so the caller's comparison fails.
    std::optional<int> esperarCodigo(Proceso& p, std::chrono::milliseconds plazo) {
        std::optional<int> codigo;
        esperarHasta(
            [&] {
                auto r = sondear(p);
                if (r && *r) codigo = **r;
                return codigo.has_value();
            },
            plazo);
        return codigo;
    }
};

TEST_F(Procesos, ElTrabajadorRecibeSusArgumentosSuCarpetaYSusLineas) {
    fs::create_directory(caja / "trabajador");
    // The first two arguments are for the helper itself, its role and its log; only the five after
    // them come back as `arg:` lines.
    const std::string registroTexto = utf8(registro.wstring());
    auto& l = lanzarAyudante({"trabajador", registroTexto, "C:\\a b\\trabajador.ts", "--dir",
                              "C:\\Datos\\Lumbaro", "--sin-navegador", "ñ \"x\""},
                             caja / "trabajador");
    EXPECT_GT(l.proceso.pid, 0u);
    // Five arguments plus folder, output, priority and console make nine lines. Comparing earlier
    // could catch the log half written.
    ASSERT_TRUE(esperarHasta([&] { return lineas(registro).size() >= 9; }))
        << ::testing::PrintToString(lineas(registro));
    auto ls = lineas(registro);
    const std::vector<std::string> esperado = {
        "arg:C:\\a b\\trabajador.ts", "arg:--dir", "arg:C:\\Datos\\Lumbaro", "arg:--sin-navegador",
        "arg:ñ \"x\"", "dir:" + utf8((caja / "trabajador").wstring()), "salida:caracteres",
        // Below-normal priority; a console of its own (no one else's), without a window.
        "prioridad:" + std::to_string(BELOW_NORMAL_PRIORITY_CLASS), "consola:1 sin ventana"};
    EXPECT_EQ(ls, esperado);

    auto corriendo = sondear(l.proceso);
    ASSERT_TRUE(corriendo);
    EXPECT_EQ(*corriendo, std::nullopt);
    // Two orders in a single write: they must reach the helper as two separate lines, the JSON one
    // unchanged.
    EXPECT_TRUE(escribir(l.entrada, "pausar\nsistema {\"cargador\":true}\n"));
    EXPECT_TRUE(escribir(l.entrada, "parar\n"));
    // Waiting for the exit first means the helper has finished with its log before the lines are
    // looked up.
    EXPECT_EQ(esperarCodigo(l.proceso, std::chrono::seconds(15)), 0);
    EXPECT_TRUE(contiene("linea:pausar"));
    EXPECT_TRUE(contiene("linea:sistema {\"cargador\":true}"));
    // Gone: a write fails instead of blocking or crashing us (Wine may take a moment to close
    // the dead process's end).
    EXPECT_TRUE(
        esperarHasta([&] { return !escribir(l.entrada, "reanudar\n"); }, std::chrono::seconds(10)));
}

TEST_F(Procesos, ElCodigoDeSalidaSeLeeConSigno) {
    auto& l = lanzarAyudante({"trabajador", utf8(registro.wstring())});
    // The code does not fit in a signed 32-bit int, so it wraps: 3221225477 - 4294967296 =
    // -1073741819.
    ASSERT_TRUE(escribir(l.entrada, "salir 3221225477\n"));  // 0xC0000005
    EXPECT_EQ(esperarCodigo(l.proceso, std::chrono::seconds(15)), -1073741819);
    auto& otro = lanzarAyudante({"trabajador", utf8((caja / "otro.txt").wstring())});
    cerrar(otro.entrada);  // end of input
    // The helper leaves with 5 when its input ends without an order, unlike the 0 that `parar`
    // gives. It would never see that end if another handle to the writing side were still open.
    EXPECT_EQ(esperarCodigo(otro.proceso, std::chrono::seconds(15)), 5);
}

TEST_F(Procesos, MatarTerminaConUnoYEsperarRecogeLaSalida) {
    auto& l = lanzarAyudante({"sordo", utf8(registro.wstring())});
    // The first line proves that the helper is up, so the kill hits a running program and not one
    // still loading.
    ASSERT_TRUE(esperarHasta([&] { return !lineas(registro).empty(); }));
    matar(l.proceso);
    esperar(l.proceso);
    EXPECT_EQ(l.proceso.codigo, 1);
    // Asking again after `esperar` has collected the process must still give the same code.
    auto despues = sondear(l.proceso);
    ASSERT_TRUE(despues);
    EXPECT_EQ(*despues, 1);
}

TEST_F(Procesos, UnaTuberiaLlenaNoBloquea) {
    auto& l = lanzarAyudante({"sordo", utf8(registro.wstring())});
    const std::string bloque(4096, 'x');
    bool fallo = false;
    auto inicio = std::chrono::steady_clock::now();
    // Up to 4096 blocks of 4096 bytes, 16 MiB, stopping at the first refusal. A full pipe has to
    // make `escribir` fail; if it waited for a reader, this loop would never end.
    for (int i = 0; i < 4096 && !fallo; ++i) fallo = !escribir(l.entrada, bloque);
    EXPECT_TRUE(fallo) << "16 MiB went into a pipe nobody reads";
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
}

TEST_F(Procesos, UnProgramaQueNoExisteEsUnErrorConElTextoDelSistema) {
    auto r = lanzar({.programa = caja / "no-existe.exe", .argumentos = {}, .directorio = caja.dir});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // Here the program exists and only the folder is missing: the launch itself must fail, with no
    // child left to clean up.
    auto sinCarpeta = lanzar(
        {.programa = ayudante(), .argumentos = {"sordo", "x"}, .directorio = caja / "no-existe"});
    EXPECT_FALSE(sinCarpeta);
}

TEST_F(Procesos, ElHijoMuereConQuienLoLanzo) {
    const fs::path deHijo = caja / "hijo.txt";
    Hijo padre(ayudante(), {L"padre", registro.wstring(), deHijo.wstring()});
    // One log brings the child's process id, the other shows that the child is really running;
    // both are needed before the parent is killed.
    ASSERT_TRUE(esperarHasta([&] { return !lineas(registro).empty() && !lineas(deHijo).empty(); }))
        << ::testing::PrintToString(lineas(registro));
    // The id follows a prefix of five characters.
    const DWORD pid = static_cast<DWORD>(std::stoul(lineas(registro)[0].substr(5)));
    // Opened while the child lives: the handle keeps the id from being reused, and SYNCHRONIZE is
    // enough to wait on it.
    HANDLE hijo = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_TRUE(hijo) << "the grandchild is not running";
    // A wait that times out shows the child alive. Without it, a child that had died by itself
    // would pass the check below.
    EXPECT_EQ(::WaitForSingleObject(hijo, 300), static_cast<DWORD>(WAIT_TIMEOUT));

    ::TerminateProcess(padre.pi.hProcess, 9);
    // The parent was terminated with no chance to clean up, so the child's end cannot depend on
    // code the parent runs on its way out.
    EXPECT_EQ(::WaitForSingleObject(hijo, 15000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the worker outlived the program that launched it";
    ::CloseHandle(hijo);
}

// What the worker starts of its own dies with it: when its exit is collected, and when it is
// killed.
TEST_F(Procesos, LoQueElHijoLanzoMuereConEl) {
    struct Caso {
        const char* nombre;
        bool quedarse;
    };
    for (const Caso& caso : {Caso{"recogido", false}, Caso{"matado", true}}) {
        SCOPED_TRACE(caso.nombre);
        // Each case has its own logs, `recogido.txt` and `recogido-nieto.txt` for the first, so
        // the second round cannot take the first one's lines for its own.
        const fs::path deAbuelo = caja / (std::string(caso.nombre) + ".txt");
        const fs::path deNieto = caja / (std::string(caso.nombre) + "-nieto.txt");
        std::vector<std::string> args = {"abuelo", utf8(deAbuelo.wstring()),
                                         utf8(deNieto.wstring())};
        // With this argument the helper stays until it is killed; without it, it exits with 0 by
        // itself.
        if (caso.quedarse) args.push_back("quedarse");
        auto& l = lanzarAyudante(args);
        ASSERT_TRUE(
            esperarHasta([&] { return !lineas(deAbuelo).empty() && !lineas(deNieto).empty(); }));
        const DWORD pid = static_cast<DWORD>(std::stoul(lineas(deNieto)[0].substr(4)));
        HANDLE nieto = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
        ASSERT_TRUE(nieto) << "the grandchild is not running";
        EXPECT_EQ(::WaitForSingleObject(nieto, 300), static_cast<DWORD>(WAIT_TIMEOUT));
        if (caso.quedarse) {
            matar(l.proceso);
            esperar(l.proceso);
            EXPECT_EQ(l.proceso.codigo, 1);
        } else {
            EXPECT_EQ(esperarCodigo(l.proceso, std::chrono::seconds(15)), 0);
        }
        // Still held by us: the job's last handle stays open until `liberar`.
        EXPECT_EQ(::WaitForSingleObject(nieto, 15000), static_cast<DWORD>(WAIT_OBJECT_0))
            << "the worker's own child outlived it";
        ::CloseHandle(nieto);
    }
}

// A pipe end another thread holds open for a child of its own at that moment (PowerShell's
// output) must not leak into the worker: its reader would then wait for an end that never
// comes.
TEST_F(Procesos, ElHijoNoHeredaLasAsasDeOtroLanzamiento) {
    // TRUE makes both pipe ends inheritable, as they are while another thread launches its own
    // child.
    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lectura = nullptr, escritura = nullptr;
    ASSERT_TRUE(::CreatePipe(&lectura, &escritura, &heredable, 0));
    auto& l = lanzarAyudante({"sordo", utf8(registro.wstring())});
    ASSERT_TRUE(esperarHasta([&] { return !lineas(registro).empty(); }));
    ::CloseHandle(escritura);
    DWORD hay = 0;
    // Our writing end is closed by now, so the peek fails only if no one else holds a copy. A
    // leaked one would let it succeed with zero bytes.
    EXPECT_FALSE(::PeekNamedPipe(lectura, nullptr, 0, nullptr, &hay, nullptr))
        << "the worker holds the other child's pipe open";
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    ::CloseHandle(lectura);
    // The worker must still be alive here: had it died, a leaked handle would have closed with it
    // and the check above would prove nothing.
    EXPECT_EQ(*sondear(l.proceso), std::nullopt);
}

// The job allows no way out: a descendant asking to leave it is refused, so it dies with it.
TEST_F(Procesos, NadieSaleDelTrabajo) {
    const fs::path deNieto = caja / "nieto.txt";
    auto& l = lanzarAyudante({"escapar", utf8(registro.wstring()), utf8(deNieto.wstring())});
    ASSERT_TRUE(esperarHasta([&] { return !lineas(registro).empty(); }));
    const std::string linea = lineas(registro)[0];
    EXPECT_EQ(linea, "no:" + std::to_string(ERROR_ACCESS_DENIED));
    // The expectation above does not stop the test, so a process that did get out is ended here by
    // its id, after the seven characters of `escapo:`. Killing the job would not reach it.
    if (linea.starts_with("escapo:")) {
        HANDLE fuera = ::OpenProcess(PROCESS_TERMINATE, FALSE, std::stoul(linea.substr(7)));
        if (fuera) ::TerminateProcess(fuera, 1), ::CloseHandle(fuera);
    }
    matar(l.proceso);
    esperar(l.proceso);
}

}  // namespace
}  // namespace lumbaro::pruebas
