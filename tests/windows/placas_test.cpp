// The adapter list: the description's fields as the inventory keeps them, the walk over a
// factory (a stand-in with the same layout), and the real DXGI of the system it runs on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "plataforma/placas.hpp"
#include "plataforma/placas_json.hpp"
#include "plataforma/windows/placas_windows.hpp"
#include "plataforma/windows/texto_windows.hpp"
#include "windows/comun_windows.hpp"

namespace lumbaro::plataforma {
namespace {

dxgi::DescripcionAdaptador1 descripcion(const wchar_t* nombre, SIZE_T memoria, UINT banderas) {
    dxgi::DescripcionAdaptador1 d{};
    std::wcsncpy(d.Description, nombre, 128);
    d.DedicatedVideoMemory = memoria;
    d.Flags = banderas;
    return d;
}

TEST(PlacasWindows, LosCamposDeLaDescripcion) {
    Placa p = placaDesdeDescripcion(3, descripcion(L"  Radeon RX 7600 \t", (2ull << 30) - 1, 0));
    EXPECT_EQ(p.indice, 3u);
    EXPECT_EQ(p.nombre, "Radeon RX 7600");
    EXPECT_EQ(p.memoriaMb, 2047u);
    EXPECT_FALSE(p.software);

    Placa s = placaDesdeDescripcion(1, descripcion(L"Microsoft Basic Render Driver", 0, 2));
    EXPECT_TRUE(s.software);
    EXPECT_EQ(s.memoriaMb, 0u);
    EXPECT_TRUE(placaDesdeDescripcion(0, descripcion(L"x", 0, 3)).software);
    EXPECT_FALSE(placaDesdeDescripcion(0, descripcion(L"x", 0, 1)).software);
}

TEST(PlacasWindows, UnNombreSinFinYUnoMalFormado) {
    // All 128 characters used, no NUL: the name stops there.
    dxgi::DescripcionAdaptador1 d{};
    for (auto& c : d.Description) c = L'a';
    EXPECT_EQ(placaDesdeDescripcion(0, d).nombre, std::string(128, 'a'));
    // A lone surrogate becomes U+FFFD.
    const wchar_t roto[] = {L'G', 0xD800, L'P', L'U', 0};
    EXPECT_EQ(placaDesdeDescripcion(0, descripcion(roto, 0, 0)).nombre, "G\xEF\xBF\xBDPU");
}

// A factory of adapters with the interfaces' layout; the descriptions of the listed indices
// fail.
struct FabricaFalsa {
    // Standard layout, the interface first: the callee finds its object from the pointer.
    struct Envoltura {
        dxgi::Fabrica1 base;
        FabricaFalsa* self;
    } envoltura{{&tablaFabrica}, this};
    dxgi::Fabrica1* fabrica() { return &envoltura.base; }
    std::vector<dxgi::DescripcionAdaptador1> descripciones;
    std::vector<UINT> fallan;
    int vivos = 0;

    struct AdaptadorFalso {
        dxgi::Adaptador1 adaptador;
        FabricaFalsa* fabrica;
        UINT indice;
    };

    static HRESULT WINAPI enumerar(dxgi::Fabrica1* f, UINT i, dxgi::Adaptador1** salida) {
        auto* self = reinterpret_cast<Envoltura*>(f)->self;
        if (i >= self->descripciones.size()) return dxgi::noEncontrado;
        ++self->vivos;
        *salida = &(new AdaptadorFalso{{&tablaAdaptador}, self, i})->adaptador;
        return S_OK;
    }
    static HRESULT WINAPI describir(dxgi::Adaptador1* a, dxgi::DescripcionAdaptador1* d) {
        auto* self = reinterpret_cast<AdaptadorFalso*>(a);
        for (UINT f : self->fabrica->fallan)
            if (f == self->indice) return E_FAIL;
        *d = self->fabrica->descripciones[self->indice];
        return S_OK;
    }
    static ULONG WINAPI soltarAdaptador(dxgi::Adaptador1* a) {
        auto* self = reinterpret_cast<AdaptadorFalso*>(a);
        --self->fabrica->vivos;
        delete self;
        return 0;
    }
    static inline const dxgi::TablaAdaptador1 tablaAdaptador = [] {
        dxgi::TablaAdaptador1 t{};
        t.Release = soltarAdaptador;
        t.GetDesc1 = describir;
        return t;
    }();
    static inline const dxgi::TablaFabrica1 tablaFabrica = [] {
        dxgi::TablaFabrica1 t{};
        t.EnumAdapters1 = enumerar;
        return t;
    }();
};

TEST(PlacasWindows, UnaDescripcionQueFallaNoCorreLosIndices) {
    FabricaFalsa f;
    f.descripciones = {descripcion(L"A", 1 << 30, 0), descripcion(L"B", 0, 0),
                       descripcion(L"C", 0, 2)};
    f.fallan = {1};
    auto placas = enumerarPlacas(f.fabrica());
    ASSERT_EQ(placas.size(), 2u);
    EXPECT_EQ(placas[0].nombre, "A");
    EXPECT_EQ(placas[0].memoriaMb, 1024u);
    EXPECT_EQ(placas[1].indice, 2u);
    EXPECT_EQ(placas[1].nombre, "C");
    EXPECT_TRUE(placas[1].software);
    EXPECT_EQ(f.vivos, 0) << "every adapter is released";
}

TEST(PlacasWindows, NoMasDeDieciseis) {
    FabricaFalsa f;
    f.descripciones.assign(20, descripcion(L"X", 0, 0));
    auto placas = enumerarPlacas(f.fabrica());
    EXPECT_EQ(placas.size(), 16u);
    EXPECT_EQ(placas.back().indice, 15u);
    EXPECT_EQ(f.vivos, 0);
}

// The list comes from a process started for it, the tests' helper in the program's place: the
// graphics stack never enters this one, and the list is the one DXGI gives here.
TEST(PlacasWindows, ElSistemaDaSusPlacas) {
    usarProgramaPlacas(pruebas::ayudante());
    auto placas = listarPlacas();
    for (const wchar_t* modulo : {L"dxgi.dll", L"wined3d.dll", L"opengl32.dll"})
        EXPECT_EQ(::GetModuleHandleW(modulo), nullptr) << utf8(modulo);
    EXPECT_EQ(placas, listarPlacasEnEsteProceso());
    for (std::size_t i = 0; i < placas.size(); ++i) {
        EXPECT_EQ(placas[i].indice, i);
        EXPECT_FALSE(placas[i].nombre.empty());
    }
    // Wine's DXGI needs a display; without one it lists nothing.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin pantalla: DXGI de Wine no lista placas";
    EXPECT_FALSE(placas.empty());
}

// The listing ahead starts its process at once (it sees the environment of that moment), a
// second call while it is pending starts nothing new, and its list is taken once.
TEST(PlacasWindows, LaListaAdelantadaEmpiezaYaYSeTomaUnaVez) {
    usarProgramaPlacas(pruebas::ayudante());
    const auto directa = listarPlacas();
    // Wine's DXGI needs a display; without one it lists nothing, like the helper that fails.
    if (directa.empty()) GTEST_SKIP() << "sin placas: no hay en qué distinguir las listas";
    adelantarPlacas();
    ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_PLACAS", L"basura");
    adelantarPlacas();
    EXPECT_EQ(listarPlacas(), directa);
    EXPECT_TRUE(listarPlacas().empty()) << "collected: the next call lists anew";
    ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_PLACAS", nullptr);
}

// A listing process that fails in any way gives an empty list, and the program goes on.
TEST(PlacasWindows, UnProcesoQueFallaDaUnaListaVacia) {
    struct Caso {
        const char* modo;
        bool lista;
    };
    const Caso casos[] = {{"", true}, {"basura", false}, {"falla", false}, {"colgado", false}};
    const auto directa = listarPlacasEnEsteProceso();
    for (const Caso& c : casos) {
        ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_PLACAS", ancho(c.modo).c_str());
        auto placas = listarPlacasCon(pruebas::ayudante(), std::chrono::seconds(c.lista ? 10 : 2));
        EXPECT_EQ(placas, c.lista ? directa : std::vector<Placa>{}) << c.modo;
    }
    ::SetEnvironmentVariableW(L"LUMBARO_AYUDANTE_PLACAS", nullptr);
    EXPECT_TRUE(
        listarPlacasCon(pruebas::ayudante().parent_path() / L"no-hay.exe", std::chrono::seconds(2))
            .empty());
}

TEST(PlacasWindows, LaListaEnJsonYDeVuelta) {
    const std::vector<Placa> placas = {{0, "Radeon \u00f1", 8192, false},
                                       {2, "Microsoft Basic Render Driver", 0, true}};
    EXPECT_EQ(placasJson(placas),
              "[{\"indice\":0,\"nombre\":\"Radeon \u00f1\",\"memoriaMb\":8192,\"software\":false},"
              R"({"indice":2,"nombre":"Microsoft Basic Render Driver","memoriaMb":0,)"
              R"("software":true}])");
    EXPECT_EQ(placasDesdeJson(placasJson(placas)), placas);
    struct Caso {
        const char* nombre;
        std::string texto;
        std::size_t cuantas;
    };
    const std::string buena = R"({"indice":1,"nombre":"A","memoriaMb":1,"software":false})";
    std::string diecisiete = "[";
    for (int i = 0; i < 17; ++i) {
        if (i) diecisiete += ',';
        diecisiete += buena;
    }
    const Caso casos[] = {
        {"vacía", "[]", 0},
        {"no es una lista", R"({"indice":1})", 0},
        {"cortada", std::string("[").append(buena, 0, 20), 0},
        {"no es UTF-8", "[{\"indice\":1,\"nombre\":\"\xff\",\"memoriaMb\":1,\"software\":false}]",
         0},
        {"le falta un campo",
         std::string(R"([{"indice":1,"nombre":"A","memoriaMb":1},)").append(buena).append("]"), 1},
        {"un índice negativo", R"([{"indice":-1,"nombre":"A","memoriaMb":1,"software":false}])", 0},
        {"un índice que no cabe",
         R"([{"indice":4294967296,"nombre":"A","memoriaMb":1,"software":false}])", 0},
        {"un nombre que no es texto", R"([{"indice":1,"nombre":2,"memoriaMb":1,"software":false}])",
         0},
        {"no más de dieciséis", diecisiete.append("]"), 16},
    };
    for (const Caso& c : casos) EXPECT_EQ(placasDesdeJson(c.texto).size(), c.cuantas) << c.nombre;
}

}  // namespace
}  // namespace lumbaro::plataforma
