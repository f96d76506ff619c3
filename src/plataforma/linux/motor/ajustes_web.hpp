#pragma once
// The web view's settings, shared with the memory and CPU floor so both measure the same view.
#include <webkit2/webkit2.h>

namespace lumbaro::plataforma::web {

// Lean settings: no compositing (measured lighter), nothing the page does not use.
inline WebKitSettings* ajustesLigeros() {
    return webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
        "enable-developer-extras", FALSE, "enable-page-cache", FALSE, "enable-webgl", FALSE,
        "enable-webaudio", FALSE, "enable-media", FALSE, "enable-mediasource", FALSE,
        "enable-encrypted-media", FALSE, "enable-html5-database", FALSE,
        "enable-back-forward-navigation-gestures", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-smooth-scrolling", FALSE,
        "enable-dns-prefetching", FALSE, nullptr);
}

}  // namespace lumbaro::plataforma::web
