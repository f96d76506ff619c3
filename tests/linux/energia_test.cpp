/*
 * Checks how the charger and battery state is worked out from a power-supply folder, using made-up
 * trees in place of the machine's own. Each case describes its devices as maps of attributes,
 * armarArbol writes them to disk under a sandbox, and leerEnergia reads the resulting folder. The
 * charger answer has three values, with nullopt for a supply that doesn't say whether it is
 * online, while the battery answer is a plain yes or no. No entries at all counts as plugged in
 * without a battery.
 */
#include "plataforma/energia.hpp"

#include <map>

#include "comun/sandbox.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

namespace {

using Atributos = std::map<std::string, std::string>;

// A power-supply class folder laid out as the kernel does: each entry a symlink to the
// device's folder, each attribute a one-line file.
fs::path armarArbol(const Sandbox& s, const std::map<std::string, Atributos>& fuentes) {
    const fs::path clase = s / "clase";
    fs::create_directories(clase);
    for (const auto& [nombre, atributos] : fuentes) {
        const fs::path dispositivo = s / "dispositivos" / nombre;
        fs::create_directories(dispositivo);
        for (const auto& [atributo, valor] : atributos)
            escribirArchivo(dispositivo / atributo, valor + "\n");
        fs::create_directory_symlink(dispositivo, clase / nombre);
    }
    return clase;
}

}  // namespace

TEST(Energia, ArbolesDeSysfs) {
    const Atributos bateria{{"type", "Battery"},
                            {"present", "1"},
                            {"scope", "System"},
                            {"status", "Discharging"},
                            {"capacity", "80"}};
    // Has neither scope nor present, and is still expected to count as the computer's own battery.
    const Atributos bateriaSinScope{{"type", "Battery"}, {"status", "Charging"}};
    // One supply online is enough: in the USB-C case AC reads 0 and the USB source 1, giving true.
    // A battery with no supply listed gives false.
    struct Caso {
        const char* nombre;
        std::map<std::string, Atributos> arbol;
        std::optional<bool> cargador;
        bool bateria;
    } casos[] = {
        {"portátil con el cargador",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", bateria}},
         true,
         true},
        {"portátil a batería",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", bateriaSinScope}},
         false,
         true},
        {"portátil cargando por USB-C",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", bateria}},
         true,
         true},
        {"escritorio con sólo la batería de un mouse",
         {{"hidpp_battery_0",
           {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
         true,
         false},
        {"árbol vacío", {}, true, false},
        {"Mains sin online", {{"AC", {{"type", "Mains"}}}, {"BAT0", bateria}}, std::nullopt, true},
        {"batería quitada",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"present", "0"}}}},
         true,
         false},
        {"batería sin fuentes", {{"BAT0", bateria}}, false, true},
        {"entrada sin type", {{"raro", {{"online", "1"}}}}, true, false},
    };
    for (const auto& c : casos) {
        // A new sandbox per case, so entries from the one before can't leak into the folder.
        Sandbox s;
        auto e = plataforma::leerEnergia(armarArbol(s, c.arbol));
        EXPECT_EQ(e.cargador, c.cargador) << c.nombre;
        EXPECT_EQ(e.bateria, c.bateria) << c.nombre;
    }
    Sandbox s;
    // A missing folder must give the same answer as an empty one.
    auto sinCarpeta = plataforma::leerEnergia(s / "no-existe");
    EXPECT_EQ(sinCarpeta.cargador, true);
    EXPECT_FALSE(sinCarpeta.bateria);
}
