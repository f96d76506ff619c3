// The search for the WebView2 runtime without Microsoft's loader, over made-up machines: which
// registry values and folders it trusts, in which order, and what the overrides change.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "plataforma/windows/shell.hpp"

using namespace lumbaro::plataforma::interno;

namespace {

using R = RamaRegistro;

const std::wstring estable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring beta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const std::wstring dev = L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
const std::wstring canary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

const std::wstring programas = L"C:\\Program Files (x86)";
const std::wstring locales = L"C:\\Users\\ana\\AppData\\Local";
const std::wstring propia = L"C:\\Users\\ana\\AppData\\Local\\Programs\\Lumbaro";

std::wstring dll64(const std::wstring& version) {
    return version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}
std::wstring dll32(const std::wstring& version) {
    return version + L"\\EBWebView\\x86\\EmbeddedBrowserWebView.dll";
}
std::wstring habitual(const std::wstring& base, const std::wstring& canal,
                      const std::wstring& version) {
    return base + L"\\Microsoft\\" + canal + L"\\Application\\" + version;
}

// A machine: registry values, files, environment variables.
struct Maquina {
    std::map<std::tuple<R, std::wstring, std::wstring>, std::wstring> registro;
    std::set<std::wstring> archivos;
    std::map<std::wstring, std::wstring> entorno;

    Maquina& cliente(R rama, const std::wstring& canal, const std::wstring& pv,
                     const std::wstring& location = L"") {
        const std::wstring clave = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + canal;
        registro[{rama, clave, L"pv"}] = pv;
        if (!location.empty()) registro[{rama, clave, L"location"}] = location;
        return *this;
    }
    Maquina& estado(R rama, const std::wstring& canal, const std::wstring& carpeta) {
        registro[{rama, L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + canal, L"EBWebView"}] =
            carpeta;
        return *this;
    }
    Maquina& politica(R rama, const std::wstring& nombre, const std::wstring& programa,
                      const std::wstring& valor) {
        registro[{rama, L"SOFTWARE\\Policies\\Microsoft\\Edge\\WebView2\\" + nombre, programa}] =
            valor;
        return *this;
    }
    Maquina& archivo(const std::wstring& ruta) {
        archivos.insert(ruta);
        return *this;
    }
    Maquina& variable(const std::wstring& nombre, const std::wstring& valor) {
        entorno[nombre] = valor;
        return *this;
    }

    FuentesRuntime fuentes() const {
        FuentesRuntime f;
        f.registro = [this](R rama, const std::wstring& clave,
                            const std::wstring& valor) -> std::optional<std::wstring> {
            auto i = registro.find({rama, clave, valor});
            if (i == registro.end()) return std::nullopt;
            return i->second;
        };
        f.entorno = [this](const std::wstring& n) -> std::optional<std::wstring> {
            auto i = entorno.find(n);
            if (i == entorno.end()) return std::nullopt;
            return i->second;
        };
        f.existe = [this](const std::wstring& ruta) { return archivos.contains(ruta); };
        f.programa = L"Lumbaro.exe";
        f.carpetaPrograma = propia;
        f.programasX86 = programas;
        f.datosLocales = locales;
        return f;
    }
};

// The stable runtime installed per machine as its installer leaves it.
Maquina conEstable() {
    const std::wstring v = habitual(programas, L"EdgeWebView", L"120.0.1.2");
    return Maquina()
        .cliente(R::maquina32, estable, L"120.0.1.2",
                 programas + L"\\Microsoft\\EdgeWebView\\Application")
        .estado(R::maquina32, estable, v)
        .archivo(dll64(v));
}
const std::wstring dllEstable = dll64(habitual(programas, L"EdgeWebView", L"120.0.1.2"));

TEST(RuntimeWebView2, LaBusquedaSobreRegistrosYCarpetas) {
    struct Caso {
        const char* nombre;
        Maquina maquina;
        std::optional<std::wstring> dll;
        bool fijo = false, solo32 = false;
        std::wstring datos = L"";
    };
    const std::wstring otra = L"D:\\WebView\\121.0.0.1";
    const std::wstring usuario = habitual(locales, L"EdgeWebView", L"121.0.0.0");
    const std::wstring fija = L"D:\\Fijo";
    const Caso casos[] = {
        {"instalado por máquina", conEstable(), dllEstable},
        {"la carpeta del estado va antes que location y pv",
         conEstable().estado(R::maquina32, estable, otra).archivo(dll64(otra)), dll64(otra)},
        {"el estado puede nombrar la carpeta EBWebView misma",
         conEstable().estado(R::maquina32, estable, otra + L"\\EBWebView\\").archivo(dll64(otra)),
         dll64(otra)},
        {"un estado sin su archivo no se cree: location y pv",
         conEstable().estado(R::maquina32, estable, otra), dllEstable},
        {"sin location: la carpeta habitual y pv",
         Maquina()
             .cliente(R::maquina32, estable, L"120.0.1.2")
             .archivo(dllEstable)
             .archivo(dll64(L"\\120.0.1.2")),
         dllEstable},
        {"por máquina en la vista de 64 bits",
         Maquina()
             .cliente(R::maquina64, estable, L"122.0.0.0", L"E:\\W")
             .archivo(dll64(L"E:\\W\\122.0.0.0")),
         dll64(L"E:\\W\\122.0.0.0")},
        {"desinstalado por máquina: el del usuario",
         Maquina()
             .cliente(R::maquina32, estable, L"0.0.0.0", L"C:\\M")
             .archivo(dll64(L"C:\\M\\0.0.0.0"))
             .cliente(R::usuario, estable, L"121.0.0.0")
             .archivo(dll64(usuario)),
         dll64(usuario)},
        {"la máquina antes que el usuario",
         conEstable().cliente(R::usuario, estable, L"121.0.0.0").archivo(dll64(usuario)),
         dllEstable},
        {"location sin versión no es un runtime",
         Maquina().cliente(R::maquina32, estable, L"", L"C:\\M").archivo(dll64(L"C:\\M\\")),
         std::nullopt},
        {"nada instalado", Maquina(), std::nullopt},
        {"solo la parte de 32 bits",
         Maquina()
             .cliente(R::maquina32, estable, L"120.0.1.2")
             .archivo(dll32(habitual(programas, L"EdgeWebView", L"120.0.1.2"))),
         std::nullopt, false, true},
        {"32 bits en el estable, 64 en Beta",
         Maquina()
             .cliente(R::maquina32, estable, L"120.0.1.2")
             .archivo(dll32(habitual(programas, L"EdgeWebView", L"120.0.1.2")))
             .cliente(R::maquina32, beta, L"123.0.0.0")
             .archivo(dll64(habitual(programas, L"Edge Beta", L"123.0.0.0"))),
         dll64(habitual(programas, L"Edge Beta", L"123.0.0.0"))},
        {"sin estable: Beta antes que Dev y Canary",
         Maquina()
             .cliente(R::usuario, canary, L"125.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge SxS", L"125.0.0.0")))
             .cliente(R::usuario, dev, L"124.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge Dev", L"124.0.0.0")))
             .cliente(R::maquina32, beta, L"123.0.0.0")
             .archivo(dll64(habitual(programas, L"Edge Beta", L"123.0.0.0"))),
         dll64(habitual(programas, L"Edge Beta", L"123.0.0.0"))},
        {"Dev antes que Canary",
         Maquina()
             .cliente(R::usuario, canary, L"125.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge SxS", L"125.0.0.0")))
             .cliente(R::usuario, dev, L"124.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge Dev", L"124.0.0.0"))),
         dll64(habitual(locales, L"Edge Dev", L"124.0.0.0"))},
        {"la preferencia de canal invierte el orden",
         conEstable()
             .cliente(R::usuario, canary, L"125.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge SxS", L"125.0.0.0")))
             .variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"),
         dll64(habitual(locales, L"Edge SxS", L"125.0.0.0"))},
        {"la preferencia de canal por política",
         conEstable()
             .cliente(R::usuario, canary, L"125.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge SxS", L"125.0.0.0")))
             .politica(R::politicaMaquina, L"ReleaseChannelPreference", L"Lumbaro.exe", L"1"),
         dll64(habitual(locales, L"Edge SxS", L"125.0.0.0"))},
        {"preferencia 0: el orden de siempre",
         conEstable()
             .cliente(R::usuario, canary, L"125.0.0.0")
             .archivo(dll64(habitual(locales, L"Edge SxS", L"125.0.0.0")))
             .variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"),
         dllEstable},
        {"la carpeta de la variable, fija",
         conEstable().variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fija).archivo(dll64(fija)),
         dll64(fija), true},
        {"la carpeta de la variable, relativa al programa",
         conEstable()
             .variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"wv")
             .archivo(dll64(propia + L"\\wv")),
         dll64(propia + L"\\wv"), true},
        {"la carpeta indicada sin runtime no cae en el instalado",
         conEstable().variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fija), std::nullopt},
        {"la carpeta del navegador no es un runtime",
         conEstable()
             .variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                       programas + L"\\Microsoft\\Edge\\Application\\120.0.1.2")
             .archivo(dll64(programas + L"\\Microsoft\\Edge\\Application\\120.0.1.2")),
         std::nullopt},
        {"la política para este programa",
         conEstable()
             .politica(R::politicaMaquina, L"BrowserExecutableFolder", L"Lumbaro.exe", fija)
             .politica(R::politicaMaquina, L"BrowserExecutableFolder", L"Otro.exe", L"D:\\Otro")
             .archivo(dll64(fija))
             .archivo(dll64(L"D:\\Otro")),
         dll64(fija), true},
        {"la política para todos, del usuario",
         conEstable()
             .politica(R::politicaUsuario, L"BrowserExecutableFolder", L"*", fija)
             .archivo(dll64(fija)),
         dll64(fija), true},
        {"la política de la máquina antes que la del usuario",
         conEstable()
             .politica(R::politicaUsuario, L"BrowserExecutableFolder", L"Lumbaro.exe", L"D:\\U")
             .politica(R::politicaMaquina, L"BrowserExecutableFolder", L"*", fija)
             .archivo(dll64(fija))
             .archivo(dll64(L"D:\\U")),
         dll64(fija), true},
        {"con una variable puesta no se leen las políticas",
         conEstable()
             .politica(R::politicaMaquina, L"BrowserExecutableFolder", L"Lumbaro.exe", fija)
             .archivo(dll64(fija))
             .variable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--algo"),
         dllEstable},
        {"la carpeta de datos de la variable",
         conEstable().variable(L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\Datos"), dllEstable, false,
         false, L"D:\\Datos"},
        {"la carpeta de datos de la política, relativa al programa",
         conEstable().politica(R::politicaUsuario, L"UserDataFolder", L"*", L"datos"), dllEstable,
         false, false, propia + L"\\datos"},
    };
    for (const Caso& c : casos) {
        const RuntimeHallado r = buscarRuntime(c.maquina.fuentes());
        EXPECT_EQ(r.dll, c.dll) << c.nombre;
        EXPECT_EQ(r.fijo, c.fijo) << c.nombre;
        EXPECT_EQ(r.solo32, c.solo32) << c.nombre;
        EXPECT_EQ(r.carpetaDatos, c.datos) << c.nombre;
        EXPECT_EQ(r.motivo.empty(), r.dll.has_value()) << c.nombre << ": " << r.motivo;
    }
}

}  // namespace
