#include <gtest/gtest.h>
#include <windows.h>

#include <future>

#include "plataforma/bandeja_vieja.hpp"

namespace lumbaro::plataforma {
namespace {

TEST(BandejaViejaWindows, SinBandejaViejaNadaResponde) {
    EXPECT_FALSE(avisarBandejaVieja());
    EXPECT_FALSE(bandejaViejaCorre());
}

TEST(BandejaViejaWindows, ElAvisoSenalaSuEventoYSuMutexDiceQueCorre) {
    // The older tray's own objects, as it creates them.
    HANDLE evento = ::CreateEventW(nullptr, TRUE, FALSE, L"Local\\Lumbaro.Salir");
    // TRUE makes this thread the owner from the start, hence the ReleaseMutex before the handle is
    // closed.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\Lumbaro.Bandeja");
    ASSERT_TRUE(evento && mutex);

    // A wait of zero only reads the state. The event is manual-reset, so a successful wait doesn't
    // clear it, and it starts unsignalled, so the later signal can only come after this point.
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(avisarBandejaVieja());
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_OBJECT_0));

    EXPECT_TRUE(bandejaViejaCorre());
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    // A named object lasts until its last handle closes, so a handle left open by the earlier
    // bandejaViejaCorre call would keep the name alive.
    EXPECT_FALSE(bandejaViejaCorre()) << "the mutex went with the older tray";
    ::CloseHandle(evento);
    EXPECT_FALSE(avisarBandejaVieja());
}

}  // namespace
}  // namespace lumbaro::plataforma

#include "plataforma/windows/bandeja_vieja_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

// Sets an environment variable for one test and puts the old value back.
struct Variable {
    std::wstring nombre;
    // Empty when the variable was missing or had no text; the destructor then deletes it.
    std::optional<std::wstring> antes;
    Variable(const wchar_t* n, const std::wstring& valor) : nombre(n) {
        // Room for the longest value Windows allows, 32767 characters and the terminator.
        wchar_t bufer[32768];
        DWORD largo = ::GetEnvironmentVariableW(n, bufer, 32768);
        if (largo > 0) antes = std::wstring(bufer, largo);
        ::SetEnvironmentVariableW(n, valor.c_str());
        ::_wputenv_s(n, valor.c_str());
    }
    // Both the Win32 block and the C runtime's copy are put back. A null value deletes in the
    // first, an empty string in the second.
    ~Variable() {
        ::SetEnvironmentVariableW(nombre.c_str(), antes ? antes->c_str() : nullptr);
        ::_wputenv_s(nombre.c_str(), antes ? antes->c_str() : L"");
    }
};

TEST(AccesoBandejaVieja, SeBorraUnaVezDeLaCarpetaDeInicio) {
    CajaWindows caja;
    // Declared after the box, so APPDATA is restored before the folder is removed.
    Variable appdata(L"APPDATA", caja.dir.wstring());
    const fs::path inicio = caja / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    // The Startup folder doesn't exist yet: that counts as nothing removed, not as an error.
    EXPECT_FALSE(plataforma::quitarAccesoBandejaVieja());
    fs::create_directories(inicio);
    escribir(inicio / "Lumbaro.lnk", "acceso");
    escribir(inicio / "Otro.lnk", "acceso");
    EXPECT_TRUE(plataforma::quitarAccesoBandejaVieja());
    EXPECT_FALSE(fs::exists(inicio / "Lumbaro.lnk"));
    EXPECT_TRUE(fs::exists(inicio / "Otro.lnk"));
    EXPECT_FALSE(plataforma::quitarAccesoBandejaVieja());
}

// PowerShell played by the helper program, found first in PATH.
struct Promover : ::testing::Test {
    CajaWindows caja;
    fs::path carpeta = caja / "ps";
    // Last member, so PATH is restored before the box goes; optional because the copy must be in
    // place before PATH points to it.
    std::optional<Variable> ruta;
    void SetUp() override {
        fs::create_directories(carpeta);
        fs::copy_file(ayudante(), carpeta / "powershell.exe");
        // PATH becomes this folder alone, so deleting the copy leaves no other PowerShell to find
        // through it.
        ruta.emplace(L"PATH", carpeta.wstring());
    }
    // Runs the promotion on a thread of its own; lets a stand-in that stays go if it is late.
    std::string promover(std::chrono::milliseconds limite = std::chrono::seconds(30)) {
        auto r =
            std::async(std::launch::async, [=] { return plataforma::promoverIconoCon(limite); });
        if (r.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "PowerShell was waited for without a limit";
            fs::remove(carpeta / "demorar");
        }
        return r.get();
    }
};

constexpr const char* promovido = "el ícono queda junto a la hora";
// Also the answer when PowerShell is missing, prints nothing or runs past the limit.
constexpr const char* noEncontrado = "no encontré el ícono en NotifyIconSettings";

TEST_F(Promover, PowershellRecibeElGuionEnteroComoUnSoloArgumento) {
    ASSERT_EQ(promover(), noEncontrado);
    EXPECT_EQ(lineas(carpeta / "argumentos.txt"), plataforma::argumentosPromover());
}

TEST_F(Promover, SoloElSiDeSuSalidaPromueve) {
    struct Caso {
        const char* nombre;
        const char* salida;
        const char* errores;
        const char* linea;
    };
    // A null errores means no file, an empty one an empty file. In the last row "sistema" begins
    // with "si", but on the error stream, so it must not count.
    const Caso casos[] = {
        {"una clave promovida", "si\r\n", nullptr, promovido},
        {"dos claves", "si\r\nsi\r\n", "", promovido},
        {"ninguna clave", "", nullptr, noEncontrado},
        {"un error que dice si", "", "Get-ItemProperty : error del sistema\r\n", noEncontrado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir(carpeta / "salida.txt", c.salida);
        if (c.errores)
            escribir(carpeta / "errores.txt", c.errores);
        else
            fs::remove(carpeta / "errores.txt");
        // The rows share one folder, so each has to replace or remove what the row before left
        // there.
        EXPECT_EQ(promover(), c.linea);
    }
    fs::remove(carpeta / "powershell.exe");
    EXPECT_EQ(promover(), noEncontrado) << "without PowerShell";
}

TEST_F(Promover, UnPowershellQueNoTerminaSeCortaAlLimite) {
    escribir(carpeta / "demorar", "");
    EXPECT_EQ(promover(std::chrono::seconds(1)), noEncontrado);
    fs::remove(carpeta / "demorar");
}

// A worker launched while PowerShell runs must not hold PowerShell's output open, and the other
// way round: PowerShell gets no pipe end of the worker's (here, one of the test's own).
TEST_F(Promover, PowershellNoHeredaAsasAjenas) {
    // The final TRUE makes both pipe ends inheritable; otherwise no child could receive them and
    // the test would prove nothing.
    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE lectura = nullptr, escritura = nullptr;
    ASSERT_TRUE(::CreatePipe(&lectura, &escritura, &heredable, 0));
    escribir(carpeta / "demorar", "");
    auto r = std::async(std::launch::async,
                        [] { return plataforma::promoverIconoCon(std::chrono::seconds(30)); });
    EXPECT_TRUE(esperarHasta([&] { return fs::exists(carpeta / "argumentos.txt"); }));
    ::CloseHandle(escritura);
    DWORD hay = 0;
    EXPECT_FALSE(::PeekNamedPipe(lectura, nullptr, 0, nullptr, &hay, nullptr))
        << "PowerShell holds another pipe open";
    fs::remove(carpeta / "demorar");
    EXPECT_EQ(r.get(), noEncontrado);
    ::CloseHandle(lectura);
}

}  // namespace
}  // namespace lumbaro::pruebas
