// Fakes of the shell, window, browser, autostart, single instance and single-instance facilities.
#include <utility>

#include "plataforma/autoinicio.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro::plataforma {

using prueba::falso;
using prueba::registrar;

std::expected<void, std::string> iniciarShell() {
    registrar("iniciarShell");
    return {};
}
void ponerManejadorComandos(ManejadorComando m) {
    std::lock_guard b(falso().mutex);
    falso().manejadorComandos = std::move(m);
}
void emitir(std::string_view evento, std::string_view carga) {
    std::function<void()> antes;
    {
        std::lock_guard b(falso().mutex);
        antes = std::exchange(falso().antesDeEmitir, nullptr);
    }
    if (antes) antes();
    registrar("emitir " + std::string(evento) + " " + std::string(carga));
}
int ejecutarShell() {
    registrar("ejecutarShell");
    return falso().salidaPedida.value_or(0);
}
void pedirSalida(int estado) {
    registrar("pedirSalida " + std::to_string(estado));
    std::lock_guard b(falso().mutex);
    falso().salidaPedida = estado;
}
void enHiloPrincipal(std::function<void()> tarea) {
    tarea();
}

bool existeVentana() {
    return falso().hayVentana;
}
void ponerTamanoVentana(int ancho, int alto) {
    registrar("ponerTamanoVentana " + std::to_string(ancho) + "x" + std::to_string(alto));
}
void centrarVentana() {
    registrar("centrarVentana");
}
void moverVentana(int x, int y) {
    registrar("moverVentana " + std::to_string(x) + "," + std::to_string(y));
}
void mostrarVentana() {
    registrar("mostrarVentana");
    std::lock_guard b(falso().mutex);
    falso().visible = true;
}
void desminimizarVentana() {
    registrar("desminimizarVentana");
}
void enfocarVentana() {
    registrar("enfocarVentana");
}
void esconderVentana() {
    registrar("esconderVentana");
    std::lock_guard b(falso().mutex);
    falso().visible = false;
}
void minimizarVentana() {
    registrar("minimizarVentana");
}
bool ventanaVisible() {
    std::lock_guard b(falso().mutex);
    return falso().hayVentana && falso().visible;
}
std::vector<Monitor> monitores() {
    std::lock_guard b(falso().mutex);
    return falso().monitores;
}
void ponerIconoVentana(const Imagen& imagen) {
    registrar("ponerIconoVentana " + std::to_string(imagen.ancho) + "x" +
              std::to_string(imagen.alto));
}
void alEventoVentana(std::function<void(EventoVentana)> m) {
    std::lock_guard b(falso().mutex);
    falso().manejadorVentana = std::move(m);
}

std::expected<void, std::string> abrirDireccion(std::string_view direccion) {
    registrar("abrirDireccion " + std::string(direccion));
    return falso().resultadoNavegador;
}

std::expected<void, std::string> ponerAutoinicio(bool activo) {
    registrar(std::string("ponerAutoinicio ") + (activo ? "true" : "false"));
    auto r = falso().resultadoPonerAutoinicio;
    if (r) falso().autoinicio = activo;
    return r;
}
std::expected<bool, std::string> autoinicioActivo() {
    return falso().autoinicio;
}

std::expected<Instancia, FalloInstancia> tomarInstancia(const std::vector<std::string>&) {
    registrar("tomarInstancia");
    return Instancia::primera;
}
std::expected<Candado, std::string> tomarCandadoDatos(const std::filesystem::path&) {
    registrar("tomarCandadoDatos");
    return falso().candadoDatos;
}
void anunciarSalida() {}
void alOtraInstancia(std::function<void(std::vector<std::string>, std::string)> m) {
    std::lock_guard b(falso().mutex);
    falso().manejadorInstancia = std::move(m);
}

}  // namespace lumbaro::plataforma
