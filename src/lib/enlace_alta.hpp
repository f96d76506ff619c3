#pragma once
// Which registration addresses from the worker's status file may reach the browser.
#include <string_view>

namespace lumbaro {

// An https: address, or an http: one whose host is the loopback (localhost, 127.x.x.x, [::1]),
// where the bundled worker serves its page. Everything else (file:, javascript:, http: to
// another host...) is refused.
bool enlaceAltaPermitido(std::string_view direccion);

}  // namespace lumbaro
