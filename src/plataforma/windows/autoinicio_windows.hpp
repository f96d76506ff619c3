#pragma once
#include <string>

namespace lumbaro::plataforma {

// The Run value's data for the program at this path.
std::wstring comandoAutoinicio(const std::wstring& programa);

}  // namespace lumbaro::plataforma
