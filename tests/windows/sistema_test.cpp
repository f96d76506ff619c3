// Files and the log's appends on Win32.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>

#include "plataforma/sistema.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

using namespace lumbaro::plataforma;

// Under Wine this program's code runs on the Linux kernel itself: a Linux system call gives the
// process a file size limit, and the kernel then takes only the part of a write that fits, as a
// full disk does (the Linux tests play the full disk the same way).
bool bajoWineEnLinux() {
#if defined(__x86_64__)
    using Version = void (*)(const char**, const char**);
    auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
    if (!version) return false;
    const char* sistema = nullptr;
    const char* entrega = nullptr;
    version(&sistema, &entrega);
    return sistema && std::string_view(sistema) == "Linux";
#else
    return false;
#endif
}

// The arguments and the result are 64-bit: `long` is not, here.
std::intptr_t llamadaLinux(std::intptr_t numero, std::intptr_t a, std::intptr_t b, std::intptr_t c,
                           std::intptr_t d) {
#if defined(__x86_64__)
    std::intptr_t r;
    register std::intptr_t r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(r)
                 : "a"(numero), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return r;
#else
    return -1;
#endif
}

// While it lives, files of this process cannot grow past `bytes`; a write past the limit ends
// short and the next fails (EFBIG), instead of the signal that would end the process.
struct LimiteDeTamano {
    static constexpr std::intptr_t rtSigaction = 13, prlimit64 = 302, rlimitFsize = 1, sigxfsz = 25;
    struct Accion {
        std::uintptr_t manejador = 0;
        unsigned long banderas = 0;
        std::uintptr_t restaurador = 0;
        std::uint64_t mascara = 0;
    };
    std::uint64_t original[2] = {};
    Accion anterior;
    bool puesto = false;

    explicit LimiteDeTamano(std::uint64_t bytes) {
        const Accion ignorar{.manejador = 1};  // SIG_IGN
        if (llamadaLinux(rtSigaction, sigxfsz, reinterpret_cast<std::intptr_t>(&ignorar),
                         reinterpret_cast<std::intptr_t>(&anterior), sizeof(std::uint64_t)) != 0)
            return;
        if (llamadaLinux(prlimit64, 0, rlimitFsize, 0, reinterpret_cast<std::intptr_t>(original)) !=
            0)
            return;
        const std::uint64_t limite[2] = {bytes, original[1]};
        puesto = llamadaLinux(prlimit64, 0, rlimitFsize, reinterpret_cast<std::intptr_t>(limite),
                              0) == 0;
    }
    ~LimiteDeTamano() {
        if (puesto)
            llamadaLinux(prlimit64, 0, rlimitFsize, reinterpret_cast<std::intptr_t>(original), 0);
        llamadaLinux(rtSigaction, sigxfsz, reinterpret_cast<std::intptr_t>(&anterior), 0,
                     sizeof(std::uint64_t));
    }
};

TEST(SistemaWindows, AgregadosDeVariosHilosNoPierdenNiMezclanLineas) {
    CajaWindows caja;
    const fs::path log = caja / "app.txt";
    constexpr int hilos = 8, porHilo = 300;
    std::vector<std::thread> ts;
    for (int h = 0; h < hilos; ++h)
        ts.emplace_back([&, h] {
            for (int i = 0; i < porHilo; ++i)
                ASSERT_TRUE(agregarAlFinal(log, "hilo " + std::to_string(h) + " linea " +
                                                    std::to_string(i) + " " + std::string(40, 'x') +
                                                    "\n"));
        });
    for (auto& t : ts) t.join();
    auto ls = lineas(log);
    ASSERT_EQ(ls.size(), static_cast<std::size_t>(hilos * porHilo));
    std::set<std::string> distintas(ls.begin(), ls.end());
    EXPECT_EQ(distintas.size(), ls.size());
    for (const auto& l : ls) EXPECT_TRUE(l.ends_with(std::string(40, 'x'))) << l;
}

TEST(SistemaWindows, ElArchivoDelLogSePuedeRenombrarMientrasSeAgrega) {
    // The rotation, in another thread or process, holds the file open to rename it while this
    // writer appends: each must let the other be.
    CajaWindows caja;
    ASSERT_TRUE(agregarAlFinal(caja / "app.txt", "uno\n"));
    HANDLE rotacion = ::CreateFileW((caja / "app.txt").c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(rotacion, INVALID_HANDLE_VALUE);
    auto dos = agregarAlFinal(caja / "app.txt", "dos\n");
    EXPECT_TRUE(dos) << dos.error().message();
    const std::wstring nuevo = (caja / "app.1.txt").wstring();
    std::vector<unsigned char> bufer(sizeof(FILE_RENAME_INFO) + nuevo.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(bufer.data());
    info->FileNameLength = static_cast<DWORD>(nuevo.size() * sizeof(wchar_t));
    std::copy(nuevo.begin(), nuevo.end(), info->FileName);
    EXPECT_TRUE(::SetFileInformationByHandle(rotacion, FileRenameInfo, info,
                                             static_cast<DWORD>(bufer.size())));
    ::CloseHandle(rotacion);
    ASSERT_TRUE(agregarAlFinal(caja / "app.txt", "tres\n"));
    EXPECT_EQ(leer(caja / "app.1.txt"), "uno\ndos\n");
    EXPECT_EQ(leer(caja / "app.txt"), "tres\n");
}

// A disk that fills up in the middle of a line: the part written is taken back, so the next line
// does not start glued to a torn one; meanwhile the rotation may hold the file open and rename it.
TEST(SistemaWindows, UnAgregadoQueNoCabeEnteroNoDejaNada) {
    if (!bajoWineEnLinux())
        GTEST_SKIP() << "el disco lleno se imita con un límite de Linux: solo bajo Wine en Linux";
    CajaWindows caja;
    const fs::path log = caja / "app.txt";
    const std::string antes = "antes " + std::string(300, '.') + "\n";
    ASSERT_TRUE(agregarAlFinal(log, antes));
    HANDLE rotacion = ::CreateFileW(log.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(rotacion, INVALID_HANDLE_VALUE);
    {
        LimiteDeTamano limite(antes.size() + 30);  // room for part of the next line only
        ASSERT_TRUE(limite.puesto);
        auto r = agregarAlFinal(log, "una línea que no cabe entera en lo que queda\n");
        EXPECT_FALSE(r);
    }
    ::CloseHandle(rotacion);  // which shares no deletion with the reads below
    EXPECT_EQ(leer(log), antes);
    ASSERT_TRUE(agregarAlFinal(log, "después\n"));
    EXPECT_EQ(leer(log), antes + "después\n");
}

// The system's error texts reach the log in UTF-8 whatever the ANSI code page, and the codes
// still compare as the system's.
TEST(SistemaWindows, ElErrorDelSistemaEnUtf8) {
    CajaWindows caja;
    escribir(caja / "ocupado", "x");
    HANDLE otro = ::CreateFileW((caja / "ocupado").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(otro, INVALID_HANDLE_VALUE);
    auto ocupado = escribirSincronizado(caja / "ocupado", "y");
    ::CloseHandle(otro);
    ASSERT_FALSE(ocupado);
    EXPECT_EQ(ocupado.error().value(), ERROR_SHARING_VIOLATION);
    // Run in Spanish (see CMakeLists.txt), where this text has an accent.
    const std::string texto = ocupado.error().message();
    EXPECT_EQ(texto, mensajeError(ERROR_SHARING_VIOLATION));
    EXPECT_NE(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(),
                                    static_cast<int>(texto.size()), nullptr, 0),
              0)
        << texto;
    EXPECT_TRUE(std::ranges::any_of(texto, [](char c) { return c & 0x80; }))
        << "no accent: the test did not run in Spanish: " << texto;
    auto sinCarpeta = escribirSincronizado(caja / "no-hay" / "x", "a");
    ASSERT_FALSE(sinCarpeta);
    EXPECT_EQ(sinCarpeta.error(), std::errc::no_such_file_or_directory);
}

TEST(SistemaWindows, EscribirYReemplazarEnUnPaso) {
    CajaWindows caja;
    escribir(caja / "placas.json", "viejo");
    ASSERT_TRUE(escribirSincronizado(caja / "placas.tmp-app", "nuevo"));
    EXPECT_EQ(leer(caja / "placas.json"), "viejo");
    ASSERT_TRUE(reemplazarArchivo(caja / "placas.tmp-app", caja / "placas.json"));
    EXPECT_EQ(leer(caja / "placas.json"), "nuevo");
    EXPECT_FALSE(fs::exists(caja / "placas.tmp-app"));
    // A truncating rewrite leaves only the new bytes.
    ASSERT_TRUE(escribirSincronizado(caja / "x", "largo largo"));
    ASSERT_TRUE(escribirSincronizado(caja / "x", "corto"));
    EXPECT_EQ(leer(caja / "x"), "corto");
    EXPECT_FALSE(reemplazarArchivo(caja / "no-esta", caja / "placas.json"));
    EXPECT_FALSE(escribirSincronizado(caja / "no-hay" / "x", "a"));
}

TEST(SistemaWindows, ElProgramaYLaComputadora) {
    auto ruta = rutaEjecutable();
    ASSERT_TRUE(ruta);
    EXPECT_EQ(ruta->filename(), "pruebas_windows.exe");
    EXPECT_EQ(ruta->parent_path(), dirPruebas());
    auto nombre = nombreHost();
    ASSERT_TRUE(nombre);
    EXPECT_FALSE(nombre->empty());
}

TEST(SistemaWindows, LaCarpetaDeDatosSaleDeLocalAppData) {
    wchar_t antes[32768];
    DWORD largo = ::GetEnvironmentVariableW(L"LOCALAPPDATA", antes, 32768);
    ::_wputenv_s(L"LOCALAPPDATA", L"C:\\datos\\de prueba");
    EXPECT_EQ(dirDatosUsuario(), fs::path(L"C:\\datos\\de prueba"));
    ::_wputenv_s(L"LOCALAPPDATA", L"");
    EXPECT_EQ(dirDatosUsuario(), fs::temp_directory_path());
    ::_wputenv_s(L"LOCALAPPDATA", largo ? std::wstring(antes, largo).c_str() : L"");
}

}  // namespace
}  // namespace lumbaro::pruebas
