// The browser opener through a scheme of the test's own, registered for the current user and
// handled by the helper program, which writes down the address it was given.
#include <gtest/gtest.h>

#include "plataforma/navegador.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::pruebas {
namespace {

// In the classes root: Wine's view of it does not merge the user's own classes in.
constexpr const wchar_t* claveEsquema = L"lumbaro-prueba";

struct Navegador : ::testing::Test {
    CajaWindows caja;
    fs::path registro = caja / "abiertas.txt";
    void SetUp() override {
        std::wstring comando =
            citar(ayudante().wstring()) + L" anotar " + citar(registro.wstring()) + L" \"%1\"";
        auto poner = [](const std::wstring& clave, const wchar_t* nombre, const std::wstring& v) {
            return ::RegSetKeyValueW(HKEY_CLASSES_ROOT, clave.c_str(), nombre, REG_SZ, v.c_str(),
                                     static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
        };
        ASSERT_EQ(poner(claveEsquema, nullptr, L"URL:lumbaro-prueba"), ERROR_SUCCESS);
        ASSERT_EQ(poner(claveEsquema, L"URL Protocol", L""), ERROR_SUCCESS);
        ASSERT_EQ(poner(std::wstring(claveEsquema) + L"\\shell\\open\\command", nullptr, comando),
                  ERROR_SUCCESS);
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, claveEsquema); }
};

TEST_F(Navegador, AbreLaDireccionConElProgramaDeSuEsquema) {
    const std::string direccion = "lumbaro-prueba://alta/ABC-123?origen=bandeja&x=1";
    auto r = plataforma::abrirDireccion(direccion);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(esperarHasta([&] { return !lineas(registro).empty(); }));
    EXPECT_EQ(lineas(registro), std::vector<std::string>{direccion});
}

TEST_F(Navegador, UnEsquemaSinProgramaEsUnError) {
    auto r = plataforma::abrirDireccion("lumbaro-sin-programa://nada");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

TEST_F(Navegador, NoAbreRutasNiProgramas) {
    // Without a scheme ShellExecute would run the file; the helper, run with no arguments,
    // leaves its mark.
    const fs::path marca = caja / "corrido.txt";
    ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_CORRIDO", marca.c_str());
    EXPECT_FALSE(plataforma::abrirDireccion(plataforma::utf8(ayudante().wstring())));
    EXPECT_FALSE(plataforma::abrirDireccion("ayudante_windows.exe"));
    EXPECT_FALSE(esperarHasta([&] { return fs::exists(marca); }, std::chrono::seconds(3)))
        << "the opener ran the program";
    ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_CORRIDO", nullptr);
}

}  // namespace
}  // namespace lumbaro::pruebas
