#pragma once
// The seventeen page commands as the shell's command handler.
#include <memory>

#include "lib/comandos_tabla.hpp"

namespace lumbaro {

struct App;

TablaComandos tablaComandos(std::shared_ptr<App> app);
plataforma::ManejadorComando manejadorComandos(std::shared_ptr<App> app);

}  // namespace lumbaro
