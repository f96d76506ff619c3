// The web view's life. The program spends most of its life hidden in the tray, and the page's
// engine (a web process and a network process) is most of what it would hold and spend there.
// So the view and its own web context are made once the first view is on screen, under the
// window's still outline, which goes when the page has drawn; both are dropped after the window
// has stayed hidden a while.
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plataforma/linux/motor/web.hpp"

namespace lumbaro::plataforma::web {

namespace {

// How long the window stays hidden before the view goes. A click within it shows the window
// at once; after it the page takes about a second to come back. Five minutes keep the view
// for the quick second look after closing the window; beyond that, keeping the hidden page
// costs more (its memory, and the CPU of redrawing each snapshot nobody sees) than making it
// again the next time. Tests shorten it with LUMBARO_SOLTAR_PAGINA_S (seconds).
constexpr guint retardoPorDefecto = 5 * 60;

// Each of the two waits for the page (its first markup, then its fonts and pictures); the window
// takes the view after twice this at the most.
constexpr guint plazoDibujoMs = 5000;

// Resolves once the page has put its first markup in the body, with its fonts and pictures
// loaded, or after `plazo` ms in any case. The body starts empty; the page draws only once it
// holds a snapshot. Layout is forced so that the fonts the markup uses start loading.
constexpr const char* guionDibujada = R"JS(
const dormir = (ms) => new Promise((r) => setTimeout(r, ms));
const pintada = () => document.body && document.body.childElementCount > 0;
if (!pintada()) {
  await Promise.race([dormir(plazo), new Promise((listo) => {
    const observador = new MutationObserver(() => {
      if (pintada()) { observador.disconnect(); listo(); }
    });
    observador.observe(document.documentElement, { childList: true, subtree: true });
  })]);
}
if (document.body) void document.body.getBoundingClientRect();
const imagenes = Array.from(document.images, (i) => i.decode().catch(() => {}));
await Promise.race([dormir(plazo), Promise.all([document.fonts.ready, ...imagenes])]);
return pintada();
)JS";

// Set and read on the main thread; `vista` is also read by the bridge from any thread.
std::atomic<WebKitWebView*> vista{nullptr};

struct Vida {
    bool dibujada = false;  // the current view has drawn its page
    // Window steps that wait for the page, in order.
    std::vector<std::function<void(GtkWindow*)>> pendientes;
    guint soltar = 0;         // timer that releases the view
    guint plazoDibujo = 0;    // timer that takes the view even if the page never draws
    unsigned generacion = 0;  // one per view made, so late answers for a dropped one are ignored
};

Vida& vida() {
    static Vida v;
    return v;
}

guint retardoSoltar() {
    static const guint r = [] {
        const char* s = std::getenv("LUMBARO_SOLTAR_PAGINA_S");
        if (!s || !*s) return retardoPorDefecto;
        char* fin = nullptr;
        unsigned long v = std::strtoul(s, &fin, 10);
        return (*fin == '\0' && v <= 24ul * 3600) ? guint(v) : retardoPorDefecto;
    }();
    return r;
}

void quitarFuente(guint& fuente) {
    if (fuente) g_source_remove(fuente);
    fuente = 0;
}

// The page is drawn (or will never be): the waiting window steps run now.
void alDibujar() {
    auto& v = vida();
    v.dibujada = true;
    quitarFuente(v.plazoDibujo);
    auto pasos = std::move(v.pendientes);
    v.pendientes.clear();
    GtkWindow* w = ventana();
    if (!w) return;
    for (auto& paso : pasos) paso(w);
}

void alResponderDibujo(GObject* objeto, GAsyncResult* resultado, gpointer datos) {
    GError* error = nullptr;
    JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objeto),
                                                                            resultado, &error);
    if (valor) g_object_unref(valor);
    if (error) g_error_free(error);
    // Whatever the answer, the window must not wait any longer for this view.
    if (GPOINTER_TO_UINT(datos) == vida().generacion && vista.load() == WEBKIT_WEB_VIEW(objeto) &&
        !vida().dibujada)
        alDibujar();
}

void alCambiarCarga(WebKitWebView* v, WebKitLoadEvent evento, gpointer datos) {
    if (evento != WEBKIT_LOAD_FINISHED || GPOINTER_TO_UINT(datos) != vida().generacion ||
        vida().dibujada)
        return;
    GVariantDict argumentos;
    g_variant_dict_init(&argumentos, nullptr);
    g_variant_dict_insert(&argumentos, "plazo", "u", plazoDibujoMs);
    webkit_web_view_call_async_javascript_function(v, guionDibujada, -1,
                                                   g_variant_dict_end(&argumentos), nullptr,
                                                   nullptr, nullptr, alResponderDibujo, datos);
}

gboolean alVencerPlazoDibujo(gpointer) {
    vida().plazoDibujo = 0;
    if (!vida().dibujada) alDibujar();
    return G_SOURCE_REMOVE;
}

// The view made and loading its page.
void hacerVista() {
    if (vista.load()) return;
    auto& v = vida();
    ++v.generacion;
    v.dibujada = false;
    WebKitWebView* nueva = nuevaVistaWeb();
    g_object_ref_sink(nueva);  // ours until the window takes it
    g_signal_connect(nueva, "load-changed", G_CALLBACK(alCambiarCarga),
                     GUINT_TO_POINTER(v.generacion));
    vista = nueva;
    webkit_web_view_load_uri(nueva, interno::paginaInicial);
    quitarFuente(v.plazoDibujo);
    v.plazoDibujo = g_timeout_add(plazoDibujoMs * 2, alVencerPlazoDibujo, nullptr);
}

// The view in the window, made first when there is none.
void crearVista() {
    GtkContainer* lugar = lugarVista();
    if (!lugar) return;
    hacerVista();
    WebKitWebView* v = vista.load();
    if (gtk_widget_get_parent(GTK_WIDGET(v))) return;
    gtk_container_add(lugar, GTK_WIDGET(v));
    gtk_widget_show(GTK_WIDGET(v));
    g_object_unref(v);  // the window holds it now
}

// Running the view paged in the code of the engine, of the many libraries it brought and of the
// GL driver it loaded, none of which is needed until the next view. Pages of files mapped
// read-only and never written are still exactly the file's: they are handed back, all of them,
// and the few the hidden program still runs come back from the file at their next use.
void soltarPaginasDeArchivos() {
    std::ifstream smaps("/proc/self/smaps");
    struct Tramo {
        std::uintptr_t desde = 0, hasta = 0;
        bool candidato = false;
        bool tocado = false;
    };
    std::vector<Tramo> tramos;
    for (std::string linea; std::getline(smaps, linea);) {
        std::istringstream in(linea);
        std::string primero;
        in >> primero;
        if (!primero.empty() && primero.back() != ':' && primero.find('-') != std::string::npos) {
            std::string permisos, desplazamiento, dispositivo, nodo, ruta;
            in >> permisos >> desplazamiento >> dispositivo >> nodo >> ruta;
            Tramo t;
            t.desde = std::stoull(primero.substr(0, primero.find('-')), nullptr, 16);
            t.hasta = std::stoull(primero.substr(primero.find('-') + 1), nullptr, 16);
            t.candidato = permisos.find('w') == std::string::npos && ruta.starts_with('/');
            tramos.push_back(t);
        } else if (!tramos.empty() && (primero == "Anonymous:" || primero == "Private_Dirty:")) {
            long kb = 0;
            in >> kb;
            if (kb != 0) tramos.back().tocado = true;  // a private copy: not the file's any more
        }
    }
    for (const auto& t : tramos)
        if (t.candidato && !t.tocado)
            ::madvise(reinterpret_cast<void*>(t.desde), t.hasta - t.desde, MADV_DONTNEED);
}

gboolean alVencerDevolver(gpointer) {
    devolverMemoria();
    return G_SOURCE_REMOVE;
}

void soltarVista() {
    WebKitWebView* v = vista.exchange(nullptr);
    if (!v) return;
    auto& e = vida();
    ++e.generacion;
    e.dibujada = false;
    quitarFuente(e.plazoDibujo);
    // Ending its processes here is no crash: the view must not load the page again.
    g_signal_handlers_disconnect_matched(
        v, G_SIGNAL_MATCH_ID, g_signal_lookup("web-process-terminated", WEBKIT_TYPE_WEB_VIEW), 0,
        nullptr, nullptr, nullptr);
    // The window holds the only reference (we do while the view is not in it yet): the view
    // goes, and with it its web context, whose web and network processes then end.
    const bool suelta = gtk_widget_get_parent(GTK_WIDGET(v)) == nullptr;
    gtk_widget_destroy(GTK_WIDGET(v));
    if (suelta) g_object_unref(v);
    g_timeout_add_seconds(1, alVencerDevolver, nullptr);
}

gboolean alVencerSoltar(gpointer) {
    auto& v = vida();
    v.soltar = 0;
    GtkWindow* w = ventana();
    if (w && !gtk_widget_get_visible(GTK_WIDGET(w)) && v.pendientes.empty()) soltarVista();
    return G_SOURCE_REMOVE;
}

}  // namespace

WebKitWebView* vistaWeb() {
    return vista.load();
}

void devolverMemoria() {
    // What the engine's side in this process freed goes back to the system.
    malloc_trim(0);
    soltarPaginasDeArchivos();
}

bool paginaDibujada() {
    return vista.load() && vida().dibujada;
}

void conPaginaDibujada(GtkWindow* w, std::function<void(GtkWindow*)> paso) {
    auto& v = vida();
    quitarFuente(v.soltar);
    if (vista.load() && v.dibujada) {
        paso(w);
        return;
    }
    v.pendientes.push_back(std::move(paso));
    crearVista();
}

void alEsconderVentana() {
    auto& v = vida();
    v.pendientes.clear();
    quitarFuente(v.soltar);
    if (!vista.load()) return;
    guint retardo = retardoSoltar();
    v.soltar = retardo == 0 ? g_idle_add(alVencerSoltar, nullptr)
                            : g_timeout_add_seconds(retardo, alVencerSoltar, nullptr);
}

}  // namespace lumbaro::plataforma::web
