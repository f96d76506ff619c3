#include "base/json.hpp"

namespace lumbaro {

using json = nlohmann::json;

std::optional<json> interpretarJson(std::string_view texto) noexcept {
    try {
        // The library skips a byte-order mark by itself; a JSON text has none.
        if (texto.starts_with("\xEF\xBB\xBF")) return std::nullopt;
        // The parser keeps its own stack, but every copy, comparison and dump of the value
        // recurses once per level: a deeper value is refused while it is being read, before
        // it is ever built.
        bool hondo = false;
        auto vigilar = [&hondo](int profundidad, json::parse_event_t evento, json&) {
            if ((evento == json::parse_event_t::object_start ||
                 evento == json::parse_event_t::array_start) &&
                profundidad >= profundidadMaximaJson)
                hondo = true;
            return !hondo;
        };
        json valor = json::parse(texto, vigilar, false);
        if (hondo || valor.is_discarded()) return std::nullopt;
        return valor;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace lumbaro
