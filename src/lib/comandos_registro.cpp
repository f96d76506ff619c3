/*
 * Binds the page's command names to the functions that carry them out. Each row pairs a name with
 * the arguments it accepts and a body that unpacks them, calls the function on the shared App and
 * turns its outcome into a JSON value, raw text or an error message. The bodies trust the declared
 * types, because despachar checks the arguments against the row before running it.
 */
#include "lib/comandos_registro.hpp"

#include "lib/acciones.hpp"
#include "lib/app.hpp"
#include "lib/comandos.hpp"
#include "lib/salida.hpp"
#include "lib/vistas.hpp"

namespace lumbaro {

namespace {

using Resultado = ResultadoComando;
// Result of commands with nothing to report; a default-constructed json is null, so the page
// receives "null".
const Resultado nulo = nlohmann::json();

// Throws when the member is missing or not text, which the row's declaration rules out beforehand.
// The reference points into args and is valid only as long as args is.
const std::string& texto(const nlohmann::json& args, const char* nombre) {
    return args.at(nombre).get_ref<const std::string&>();
}

}  // namespace

TablaComandos tablaComandos(std::shared_ptr<App> app) {
    // The table's bodies keep the App alive through the shared pointer captured here.
    auto sin = [app](void (*f)(App&)) {
        // The inner lambda takes its own copy of the shared pointer, since it outlives this
        // function and the outer lambda.
        return [app, f](const nlohmann::json&) -> Resultado {
            f(*app);
            return nulo;
        };
    };
    // Same adapter for functions taking one flag; the row using it must declare a boolean "si",
    // the name read here.
    auto conSi = [app](void (*f)(App&, bool)) {
        return [app, f](const nlohmann::json& args) -> Resultado {
            f(*app, args.at("si").get<bool>());
            return nulo;
        };
    };
    // Names are matched exactly by despachar, so renaming one breaks the page's calls. "foto"
    // returns its text as JsonCrudo, which skips a second serialization and keeps the key order.
    return {
        {"foto",
         {},
         [app](const nlohmann::json&) -> Resultado { return JsonCrudo{comandoFoto(*app)}; }},
        {"vista", {}, [app](const nlohmann::json&) -> Resultado { return comandoVista(*app); }},
        {"ver",
         {{"vista", TipoJson::texto}},
         [app](const nlohmann::json& args) -> Resultado {
             const std::string& nombre = texto(args, "vista");
             auto vista = vistaLlamada(nombre);
             // Vista names are checked here, as the declared type guarantees only that the
             // argument is text.
             if (!vista) return std::unexpected("no hay vista «" + nombre + "»");
             mostrarVista(*app, *vista);
             return nulo;
         }},
        {"ocultar_ventana", {}, sin(ocultarVentana)},
        {"minimizar", {}, sin(minimizar)},
        {"empezar",
         {{"iniciarConWindows", TipoJson::booleano}},
         [app](const nlohmann::json& args) -> Resultado {
             // The function's error is rewrapped because its success type is void, not a command
             // result.
             if (auto r = comandoEmpezar(*app, args.at("iniciarConWindows").get<bool>()); !r)
                 return std::unexpected(r.error());
             return nulo;
         }},
        {"listo",
         {},
         [app](const nlohmann::json&) -> Resultado {
             if (auto r = comandoListo(*app); !r) return std::unexpected(r.error());
             return nulo;
         }},
        {"abrir_alta", {}, sin(comandoAbrirAlta)},
        {"abrir_panel",
         {{"ruta", TipoJson::texto, true}},
         [app](const nlohmann::json& args) -> Resultado {
             // A missing "ruta" becomes null, and rutaPanel turns anything that is not text into
             // "/".
             comandoAbrirPanel(*app, args.value("ruta", nlohmann::json()));
             return nulo;
         }},
        {"conectar", {}, sin(conectar)},
        {"pausar", {{"si", TipoJson::booleano}}, conSi(pausar)},
        {"guardar_ajuste",
         {{"clave", TipoJson::texto}, {"valor", TipoJson::cualquiera}},
         [app](const nlohmann::json& args) -> Resultado {
             if (auto r = comandoGuardarAjuste(*app, texto(args, "clave"), args.at("valor")); !r)
                 return std::unexpected(r.error());
             return nulo;
         }},
        {"iniciar_con_windows", {{"si", TipoJson::booleano}}, conSi(comandoIniciarConWindows)},
        {"volver_a_medir", {}, sin(volverAMedir)},
        {"desconectar", {}, sin(desconectar)},
        {"miniatura",
         {},
         [app](const nlohmann::json&) -> Resultado { return comandoMiniatura(*app); }},
        {"salir", {}, sin(salir)},
    };
}

plataforma::ManejadorComando manejadorComandos(std::shared_ptr<App> app) {
    return manejadorDe(tablaComandos(std::move(app)));
}

}  // namespace lumbaro
