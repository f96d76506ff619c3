#pragma once
// The few DXGI interfaces the adapter list uses, declared as the C layout of their COM
// interfaces: a pointer to a table of function pointers. Identifiers and slot order are the
// published ones; only the slots called here are typed, the others are kept as placeholders.
#include <windows.h>

#include <cstddef>

namespace lumbaro::plataforma::dxgi {

// IID_IDXGIFactory1 {770aae78-f26f-4dba-a829-253c83d1b387}
inline constexpr GUID iidFabrica1 = {
    0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};

inline constexpr UINT banderaSoftware = 2;  // DXGI_ADAPTER_FLAG_SOFTWARE
inline constexpr HRESULT noEncontrado = static_cast<HRESULT>(0x887A0002);  // DXGI_ERROR_NOT_FOUND

// DXGI_ADAPTER_DESC1
struct DescripcionAdaptador1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

using Hueco = void*;

struct Adaptador1;
// IUnknown (3), IDXGIObject (4), IDXGIAdapter (3), IDXGIAdapter1 (1)
struct TablaAdaptador1 {
    Hueco QueryInterface;
    Hueco AddRef;
    ULONG(WINAPI* Release)(Adaptador1*);
    Hueco SetPrivateData, SetPrivateDataInterface, GetPrivateData, GetParent;
    Hueco EnumOutputs, GetDesc, CheckInterfaceSupport;
    HRESULT(WINAPI* GetDesc1)(Adaptador1*, DescripcionAdaptador1*);
};
struct Adaptador1 {
    const TablaAdaptador1* tabla;
};

struct Fabrica1;
// IUnknown (3), IDXGIObject (4), IDXGIFactory (5), IDXGIFactory1 (2)
struct TablaFabrica1 {
    Hueco QueryInterface;
    Hueco AddRef;
    ULONG(WINAPI* Release)(Fabrica1*);
    Hueco SetPrivateData, SetPrivateDataInterface, GetPrivateData, GetParent;
    Hueco EnumAdapters, MakeWindowAssociation, GetWindowAssociation, CreateSwapChain,
        CreateSoftwareAdapter;
    HRESULT(WINAPI* EnumAdapters1)(Fabrica1*, UINT, Adaptador1**);
    Hueco IsCurrent;
};
struct Fabrica1 {
    const TablaFabrica1* tabla;
};

static_assert(offsetof(TablaAdaptador1, GetDesc1) == 10 * sizeof(void*));
static_assert(offsetof(TablaFabrica1, EnumAdapters1) == 12 * sizeof(void*));

}  // namespace lumbaro::plataforma::dxgi
