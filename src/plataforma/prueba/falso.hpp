#pragma once
// The recording fake of the desktop facilities, for the core's tests: every call is written to
// one list of lines, and the answers come from fields a test sets.
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/energia.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/placas.hpp"
#include "plataforma/ventana.hpp"

namespace lumbaro::prueba {

struct IconoFalso {
    plataforma::Dibujo imagen;
    std::string tooltip;
    std::vector<plataforma::EntradaMenu> menu;
    plataforma::ManejadoresBandeja manejadores;
};

struct Falso {
    std::mutex mutex;
    std::vector<std::string> llamadas;  // "mostrarVentana", "emitir foto {...}", ...

    // Answers.
    bool hayVentana = true;
    bool visible = false;
    std::vector<plataforma::Monitor> monitores{{.area = {0, 0, 1920, 1080},
                                                .areaTrabajo = {0, 0, 1920, 1040},
                                                .escala = 1,
                                                .principal = true}};
    std::expected<void, std::string> resultadoNavegador{};
    std::expected<bool, std::string> autoinicio{false};
    std::expected<void, std::string> resultadoPonerAutoinicio{};
    plataforma::Condiciones condiciones{
        .cargador = true, .bateria = false, .pantallaCompleta = false};
    bool aceptaNoDormir = true;
    std::vector<plataforma::Placa> placas;
    bool bandejaPosible = true;
    bool tooltipFalla = false;  // ponerTooltip/ponerImagen/ponerMenu answer false
    std::expected<plataforma::Candado, std::string> candadoDatos{plataforma::Candado::tomado};
    std::string respuestaPromoverIcono = "el ícono queda junto a la hora";
    // Runs once, at the next `emitir`, before that call is recorded: another thread's push that
    // overtakes this one.
    std::function<void()> antesDeEmitir;

    // State the fakes keep.
    std::map<std::string, IconoFalso, std::less<>> iconos;
    plataforma::ManejadorComando manejadorComandos;
    std::function<void(plataforma::EventoVentana)> manejadorVentana;
    std::function<void(std::vector<std::string>, std::string)> manejadorInstancia;
    std::vector<std::function<void()>> tareasPrincipal;
    std::optional<int> salidaPedida;
};

// The one fake, shared by every facility.
Falso& falso();
// Clears the record and restores the default answers.
void reiniciarFalso();
void registrar(std::string linea);
std::vector<std::string> llamadas();
// Lines of the record that start with the prefix.
std::vector<std::string> llamadasQueEmpiezan(std::string_view prefijo);

}  // namespace lumbaro::prueba
