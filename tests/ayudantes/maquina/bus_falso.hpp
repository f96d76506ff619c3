#pragma once
// A private bus (it sets DBUS_SESSION_BUS_ADDRESS) and a thread of its own that serves one
// well-known name on it from its own main loop: what the stand-ins for the system's services
// stand on.
#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lumbaro::pruebas {

class BusFalso {
  public:
    // `registrar` runs on the serving thread with the connection, before the name is asked for;
    // false leaves the name unowned. `alTerminar` runs there once the loop has stopped, before
    // the connection closes.
    BusFalso(std::string nombre, std::function<bool(GDBusConnection*)> registrar,
             std::function<void()> alTerminar = {})
        : nombre_(std::move(nombre)),
          registrar_(std::move(registrar)),
          alTerminar_(std::move(alTerminar)) {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        direccion_ = g_test_dbus_get_bus_address(bus_);
        hilo_ = std::thread([this] { servir(); });
        std::unique_lock b(mutex_);
        cambio_.wait(b, [this] { return listo_; });
    }

    BusFalso(const BusFalso&) = delete;
    BusFalso& operator=(const BusFalso&) = delete;

    ~BusFalso() {
        parar();
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Stops serving: after it no callback runs any more.
    void parar() {
        if (!hilo_.joinable()) return;
        // Without a connection the thread ran no loop and has ended by itself.
        if (conexion_)
            g_main_context_invoke(
                contexto_,
                [](gpointer lazo) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(lazo));
                    return G_SOURCE_REMOVE;
                },
                lazo_);
        hilo_.join();
    }

    const std::string& direccion() const { return direccion_; }
    // The serving connection owns the name.
    bool sirve() const { return sirve_; }
    GDBusConnection* conexion() const { return conexion_; }

  private:
    void servir() {
        contexto_ = g_main_context_new();
        g_main_context_push_thread_default(contexto_);
        lazo_ = g_main_loop_new(contexto_, FALSE);
        conexion_ = g_dbus_connection_new_for_address_sync(
            direccion_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (conexion_ && registrar_(conexion_)) {
            GVariant* r = g_dbus_connection_call_sync(
                conexion_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", nombre_.c_str(), 0u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (r) {
                guint32 respuesta = 0;
                g_variant_get(r, "(u)", &respuesta);
                sirve_ = respuesta == 1;  // primary owner
                g_variant_unref(r);
            }
        }
        {
            std::lock_guard b(mutex_);
            listo_ = true;
        }
        cambio_.notify_all();
        if (conexion_) g_main_loop_run(lazo_);
        if (alTerminar_) alTerminar_();
        if (conexion_) {
            g_dbus_connection_close_sync(conexion_, nullptr, nullptr);
            g_object_unref(conexion_);
        }
        g_main_loop_unref(lazo_);
        g_main_context_pop_thread_default(contexto_);
        g_main_context_unref(contexto_);
    }

    std::string nombre_;
    std::function<bool(GDBusConnection*)> registrar_;
    std::function<void()> alTerminar_;
    GTestDBus* bus_ = nullptr;
    std::string direccion_;
    std::thread hilo_;
    GMainContext* contexto_ = nullptr;
    GMainLoop* lazo_ = nullptr;
    GDBusConnection* conexion_ = nullptr;
    bool sirve_ = false;
    std::mutex mutex_;
    std::condition_variable cambio_;
    bool listo_ = false;
};

}  // namespace lumbaro::pruebas
