#pragma once
// Environment variables the program sets for itself and its own libraries only: the processes
// it starts (the worker, the browser) get the environment as the program found it.
#include <string>
#include <vector>

namespace lumbaro::plataforma::interno {

// Sets the variable unless it is already set (then it is the user's and stays theirs). At
// start-up, on the main thread, as the toolkit's own start-up changes the environment.
void ponerVariablePropia(const char* nombre, const char* valor);

// The names set by ponerVariablePropia.
std::vector<std::string> variablesPropias();

// The environment ("NAME=value" each) without the variables set by ponerVariablePropia.
std::vector<std::string> entornoParaHijos();

}  // namespace lumbaro::plataforma::interno
