#include <gtest/gtest.h>
#include <windows.h>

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
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Local\\Lumbaro.Bandeja");
    ASSERT_TRUE(evento && mutex);

    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(avisarBandejaVieja());
    EXPECT_EQ(::WaitForSingleObject(evento, 0), static_cast<DWORD>(WAIT_OBJECT_0));

    EXPECT_TRUE(bandejaViejaCorre());
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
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
    std::optional<std::wstring> antes;
    Variable(const wchar_t* n, const std::wstring& valor) : nombre(n) {
        wchar_t bufer[32768];
        DWORD largo = ::GetEnvironmentVariableW(n, bufer, 32768);
        if (largo > 0) antes = std::wstring(bufer, largo);
        ::SetEnvironmentVariableW(n, valor.c_str());
        ::_wputenv_s(n, valor.c_str());
    }
    ~Variable() {
        ::SetEnvironmentVariableW(nombre.c_str(), antes ? antes->c_str() : nullptr);
        ::_wputenv_s(nombre.c_str(), antes ? antes->c_str() : L"");
    }
};

TEST(AccesoBandejaVieja, SeBorraUnaVezDeLaCarpetaDeInicio) {
    CajaWindows caja;
    Variable appdata(L"APPDATA", caja.dir.wstring());
    const fs::path inicio = caja / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    EXPECT_FALSE(plataforma::quitarAccesoBandejaVieja());
    fs::create_directories(inicio);
    escribir(inicio / "Lumbaro.lnk", "acceso");
    escribir(inicio / "Otro.lnk", "acceso");
    EXPECT_TRUE(plataforma::quitarAccesoBandejaVieja());
    EXPECT_FALSE(fs::exists(inicio / "Lumbaro.lnk"));
    EXPECT_TRUE(fs::exists(inicio / "Otro.lnk"));
    EXPECT_FALSE(plataforma::quitarAccesoBandejaVieja());
}

struct Promover : ::testing::Test {
    CajaWindows caja;
    fs::path carpeta = caja / "ps";
    std::optional<Variable> ruta;
    void SetUp() override {
        fs::create_directories(carpeta);
        fs::copy_file(ayudante(), carpeta / "powershell.exe");
        ruta.emplace(L"PATH", carpeta.wstring());
    }
};

TEST_F(Promover, PowershellRecibeElGuionYSuSiPromueve) {
    escribir(carpeta / "contestar_si", "");
    EXPECT_EQ(plataforma::promoverIcono(), "el ícono queda junto a la hora");
    const auto args = lineas(carpeta / "argumentos.txt");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-NoProfile");
    EXPECT_EQ(args[1], "-NonInteractive");
    EXPECT_EQ(args[2], "-Command");
    EXPECT_EQ(args[3],
              "Get-ChildItem 'HKCU:\\Control Panel\\NotifyIconSettings' -ErrorAction "
              "SilentlyContinue | ForEach-Object { $p = Get-ItemProperty $_.PSPath; if "
              "($p.ExecutablePath -like '*\\Programs\\Lumbaro\\Lumbaro.exe') { Set-ItemProperty "
              "$_.PSPath -Name IsPromoted -Value 1 -Type DWord; 'si' } }");
}

TEST_F(Promover, SinSiOSinPowershellNoEncuentraElIcono) {
    EXPECT_EQ(plataforma::promoverIcono(), "no encontré el ícono en NotifyIconSettings");
    fs::remove(carpeta / "powershell.exe");
    EXPECT_EQ(plataforma::promoverIcono(), "no encontré el ícono en NotifyIconSettings");
}

}  // namespace
}  // namespace lumbaro::pruebas
