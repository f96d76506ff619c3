#pragma once
// A stand-in for the desktop portal's Inhibit interface on a private session bus (it sets
// DBUS_SESSION_BUS_ADDRESS, so build it before the program first reaches the session bus).
// It records each Inhibit call with its sender, exports the request object the call answers
// with, and records each Close on it.
#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ayudantes/maquina/bus_falso.hpp"

namespace lumbaro::pruebas {

class PortalFalso {
  public:
    // niega: answers with the request object, then refuses through its Response signal.
    enum class Modo { acepta, rechaza, ausente, niega };
    struct Pedido {
        std::string remitente;
        std::string ventana;
        guint32 banderas = 0;
        std::string ficha;   // the handle_token option
        std::string razon;   // the reason option
        // Stays empty when the mode is rechaza, as no request object is made.
        std::string manejo;  // the request object handed back
        bool cerrado = false;
        // Unique bus name of the first connection that closed the request; a later Close does not
        // overwrite it.
        std::string cerradoPor;
    };

    explicit PortalFalso(Modo modo)
        : modo_(modo),
          info_(g_dbus_node_info_new_for_xml(xml, nullptr)),
          bus_("org.freedesktop.portal.Desktop",
               [this](GDBusConnection* c) { return registrar(c); }) {}

    ~PortalFalso() {
        bus_.parar();
        // The program's own session connection would end the process when its bus goes away.
        if (GDBusConnection* propia = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(propia, FALSE);
            g_object_unref(propia);
        }
        g_dbus_node_info_unref(info_);
    }

    // The portal owns its name (or, absent, deliberately does not).
    bool sirve() const { return bus_.sirve() == (modo_ != Modo::ausente); }

    std::vector<Pedido> pedidos() {
        std::lock_guard b(mutex_);
        return pedidos_;
    }

    // The i-th request is still in force: not closed, and its sender still on the bus (the
    // portal ends the requests of a connection that goes away).
    bool vigente(std::size_t i) {
        Pedido p;
        {
            std::lock_guard b(mutex_);
            if (i >= pedidos_.size()) return false;
            p = pedidos_[i];
        }
        if (p.cerrado) return false;
        GVariant* r = g_dbus_connection_call_sync(
            bus_.conexion(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", p.remitente.c_str()),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        gboolean tiene = FALSE;
        if (r) {
            g_variant_get(r, "(b)", &tiene);
            g_variant_unref(r);
        }
        return tiene;
    }

  private:
    // The order of the interfaces matters: the code takes interfaces[0] for the portal object and
    // interfaces[1] for the request objects.
    static constexpr const char* xml = R"X(
<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg type="s" name="window" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)X";

    static std::string textoOpcion(GVariant* opciones, const char* clave) {
        const gchar* v = nullptr;
        // Yields an empty string when the key is missing or its value is not a string. The
        // borrowed text is copied on return, while the dictionary is still alive.
        if (g_variant_lookup(opciones, clave, "&s", &v)) return v;
        return {};
    }

    static void llamada(GDBusConnection* c, const gchar* remitente, const gchar* ruta, const gchar*,
                        const gchar* metodo, GVariant* parametros,
                        GDBusMethodInvocation* invocacion, gpointer datos) {
        auto* self = static_cast<PortalFalso*>(datos);
        if (g_strcmp0(metodo, "Close") == 0) {
            {
                std::lock_guard b(self->mutex_);
                // Matches by object path, so if one sender reused a token, every open entry with
                // that path is closed together.
                for (auto& p : self->pedidos_)
                    if (p.manejo == ruta && !p.cerrado) {
                        p.cerrado = true;
                        p.cerradoPor = remitente;
                    }
                auto it = self->registros_.find(ruta);
                if (it != self->registros_.end()) {
                    // Withdraws the object, as a closed request no longer exists on the bus. The
                    // reply below still goes out, since it belongs to the invocation and not to
                    // the registration.
                    g_dbus_connection_unregister_object(c, it->second);
                    self->registros_.erase(it);
                }
            }
            g_dbus_method_invocation_return_value(invocacion, nullptr);
            return;
        }
        if (g_strcmp0(metodo, "Inhibit") != 0) return;
        const gchar* ventana = nullptr;
        guint32 banderas = 0;
        GVariant* opciones = nullptr;
        // The window text is borrowed from parametros, but @a{sv} gives a new reference to the
        // options, which is released once both strings have been copied.
        g_variant_get(parametros, "(&su@a{sv})", &ventana, &banderas, &opciones);
        Pedido p;
        p.remitente = remitente;
        p.ventana = ventana;
        p.banderas = banderas;
        p.ficha = textoOpcion(opciones, "handle_token");
        p.razon = textoOpcion(opciones, "reason");
        g_variant_unref(opciones);
        if (self->modo_ == Modo::rechaza) {
            {
                // Recorded before the error is sent, so a caller that has seen the refusal already
                // finds its request in pedidos().
                std::lock_guard b(self->mutex_);
                self->pedidos_.push_back(p);
            }
            g_dbus_method_invocation_return_dbus_error(
                invocacion, "org.freedesktop.portal.Error.NotAllowed", "no");
            return;
        }
        // The portal's own layout: the sender's unique name without ':' and with '.' as '_'.
        std::string quien = p.remitente.substr(1);
        for (char& ch : quien)
            if (ch == '.') ch = '_';
        // For example, sender ":1.42" with token "t1" gives
        // "/org/freedesktop/portal/desktop/request/1_42/t1". The caller must supply a token,
        // because an object path cannot end in '/'.
        p.manejo = "/org/freedesktop/portal/desktop/request/" + quien + "/" + p.ficha;
        static const GDBusInterfaceVTable tabla{&PortalFalso::llamada, nullptr, nullptr, {}};
        // Exported before the reply, so the caller can call Close as soon as it holds the path.
        guint id = g_dbus_connection_register_object(
            c, p.manejo.c_str(), self->info_->interfaces[1], &tabla, self, nullptr, nullptr);
        {
            std::lock_guard b(self->mutex_);
            // An id of 0 means the registration failed, for instance because the path is already
            // exported; the earlier id is then kept.
            if (id) self->registros_[p.manejo] = id;
            self->pedidos_.push_back(p);
        }
        g_dbus_method_invocation_return_value(invocacion, g_variant_new("(o)", p.manejo.c_str()));
        if (self->modo_ == Modo::niega) {
            GVariantBuilder vacio;
            g_variant_builder_init(&vacio, G_VARIANT_TYPE_VARDICT);
            // Sent after the reply on the same connection, so the caller receives the path first.
            // The signal is addressed to the sender alone, and g_variant_new consumes the builder.
            g_dbus_connection_emit_signal(c, p.remitente.c_str(), p.manejo.c_str(),
                                          "org.freedesktop.portal.Request", "Response",
                                          g_variant_new("(ua{sv})", 2u, &vacio), nullptr);
        }
    }

    bool registrar(GDBusConnection* c) {
        if (modo_ == Modo::ausente) return false;
        static const GDBusInterfaceVTable tabla{&PortalFalso::llamada, nullptr, nullptr, {}};
        g_dbus_connection_register_object(c, "/org/freedesktop/portal/desktop",
                                          info_->interfaces[0], &tabla, this, nullptr, nullptr);
        return true;
    }

    Modo modo_;
    GDBusNodeInfo* info_;
    std::mutex mutex_;
    std::vector<Pedido> pedidos_;
    std::map<std::string, guint> registros_;  // request objects still exported
    BusFalso bus_;                            // last: it serves with all of the above
};

}  // namespace lumbaro::pruebas
