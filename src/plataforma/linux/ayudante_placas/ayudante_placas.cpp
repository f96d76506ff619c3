// lumbaro-placas: lists the Vulkan physical devices as JSON on standard output and exits.
// The program runs this instead of listing them itself because creating a Vulkan instance
// loads every installed driver (and LLVM for the software one), tens of MB that would stay in
// the long-running process.
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "plataforma/linux/placas_json.hpp"

namespace {

constexpr std::uint32_t maxPlacas = 16;

std::vector<lumbaro::plataforma::Placa> listar() {
    std::vector<lumbaro::plataforma::Placa> placas;
    // No loader installed: nothing to list.
    void* cargador = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!cargador) return placas;
    auto obtener =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(cargador, "vkGetInstanceProcAddr"));
    auto crear = obtener
                     ? reinterpret_cast<PFN_vkCreateInstance>(obtener(nullptr, "vkCreateInstance"))
                     : nullptr;
    VkInstance instancia = VK_NULL_HANDLE;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "lumbaro-placas";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    // No driver: VK_ERROR_INCOMPATIBLE_DRIVER.
    if (!crear || crear(&info, nullptr, &instancia) != VK_SUCCESS) {
        dlclose(cargador);
        return placas;
    }
    auto destruir =
        reinterpret_cast<PFN_vkDestroyInstance>(obtener(instancia, "vkDestroyInstance"));
    auto enumerar = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
        obtener(instancia, "vkEnumeratePhysicalDevices"));
    auto propiedades = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        obtener(instancia, "vkGetPhysicalDeviceProperties"));
    auto memoria = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
        obtener(instancia, "vkGetPhysicalDeviceMemoryProperties"));
    if (enumerar && propiedades && memoria) {
        std::uint32_t cuantos = maxPlacas;
        VkPhysicalDevice dispositivos[maxPlacas];
        // VK_INCOMPLETE when there are more than 16: the first 16 are filled in.
        VkResult r = enumerar(instancia, &cuantos, dispositivos);
        if (r == VK_SUCCESS || r == VK_INCOMPLETE) {
            for (std::uint32_t i = 0; i < cuantos && i < maxPlacas; ++i) {
                VkPhysicalDeviceProperties p{};
                propiedades(dispositivos[i], &p);
                VkPhysicalDeviceMemoryProperties m{};
                memoria(dispositivos[i], &m);
                std::uint64_t local = 0;
                for (std::uint32_t h = 0; h < m.memoryHeapCount && h < VK_MAX_MEMORY_HEAPS; ++h)
                    if (m.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                        local += m.memoryHeaps[h].size;
                placas.push_back({.indice = i,
                                  .nombre = lumbaro::plataforma::limpiarNombre(std::string_view(
                                      p.deviceName, strnlen(p.deviceName, sizeof p.deviceName))),
                                  .memoriaMb = local >> 20,
                                  .software = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU});
            }
        }
    }
    if (destruir) destruir(instancia, nullptr);
    dlclose(cargador);
    return placas;
}

}  // namespace

int main() {
    std::string salida = lumbaro::plataforma::placasJson(listar());
    salida += '\n';
    return std::fwrite(salida.data(), 1, salida.size(), stdout) == salida.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
