/*
 * Brings up DirectDraw for the monitor under a window and records whether painting may use it.
 * Check drives the work: a changed window rectangle resets the state, and the first attempt after
 * a reset runs Open, which chooses the monitor, creates a device through ddraw.dll or else COM,
 * and leaves the surface and format tests to OpenPrimary. Failures travel back as text for the
 * log, and inUse_ alone tells success.
 */
#include "viewer/direct_draw.h"

#include <optional>
#include <vector>

#include "frame/log.h"
#include "frame/settings.h"
#include "frame/version.h"
#include "platform/format.h"
#include "platform/system_library.h"
#include "platform/text.h"

namespace halvane {
namespace {

/// The value of the setting "DirectDraw" from which the outcome is also shown to the user.
constexpr std::uint32_t ShowOutcome = 2;

void Log(std::string_view text) {
    LogWrite(NoAssociation, LogLevel::DirectDraw, text);
}

template <class Function>
Function EntryPoint(const Library& library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
}

std::vector<HMONITOR> MonitorsUnder(const Rect& area) {
    std::vector<HMONITOR> monitors;
    monitors.reserve(2);  // nothing may throw through the system's enumeration
    const MONITORENUMPROC add = [](HMONITOR monitor, HDC, RECT*, LPARAM list) WINAPI -> BOOL {
        auto& found = *reinterpret_cast<std::vector<HMONITOR>*>(list);
        found.push_back(monitor);
        // FALSE ends the enumeration. Two monitors already settle ChooseMonitor's question,
        // whether there is just one, and stopping there keeps push_back within the reserved space.
        return found.size() < 2;
    };
    const RECT clip = area.ToRECT();
    EnumDisplayMonitors(nullptr, &clip, add, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

struct DeviceSearch {
    const std::string& name;
    /// None for the default device.
    std::optional<GUID> id = std::nullopt;

    // NOLINTNEXTLINE(readability-non-const-parameter): DirectDraw's enumeration callback has this signature.
    static BOOL WINAPI Visit(GUID* id, char* /*description*/, char* driver, void* context, HMONITOR /*monitor*/) {
        auto& search = *static_cast<DeviceSearch*>(context);
        const bool found = EqualsIgnoreCase(driver, search.name);
        // A match without an id also ends the search but leaves id empty, so CreateForDevice then
        // asks for the default device.
        if (found && id) {
            search.id = *id;
        }
        return !found;
    }
};

}  // namespace

CDirectDraw::CDirectDraw() {
    Log("CDirectDraw created");
}

CDirectDraw::~CDirectDraw() {
    Reset();
    Log("CDirectDraw destroyed");
}

// library_ stays loaded, so the next attempt can make a new device without loading the DLL again.
void CDirectDraw::Reset() {
    Log("Enter reset");
    primary_.Release();
    device_.Release();
    attempted_ = false;
    inUse_ = false;
}

void CDirectDraw::Check(HWND window) {
    Log("Entering DirectDraw check");
    // A move and a resize both count. This comes before the setting is read, so a changed window
    // gives up its device even when the setting is 0.
    if (const Rect place = ClientRectOnScreen(window); place != window_) {
        window_ = place;
        Reset();
    }
    const std::uint32_t setting = GetRegWord("DirectDraw", 1);
    if (setting == 0) {
        return;
    }
    Log("Entering DirectDraw check");
    // The flag is set before Open runs, so a failed attempt isn't repeated on each call, and a
    // Check that arrives while the message box below pumps messages opens no second device unless
    // the window's rectangle has changed.
    if (std::exchange(attempted_, true)) {
        Log("Already made - restoring");
        if (primary_) {
            primary_->Restore();
        }
        return;
    }

    const std::string outcome = Open();
    // Open can stop with a device, or even a primary surface, already made, for instance when the
    // pixel format is refused. Those are dropped here, while attempted_ stays set.
    if (!inUse_) {
        primary_.Release();
        device_.Release();
    }
    if (setting >= ShowOutcome) {
        MessageBoxA(nullptr, outcome.c_str(), Format("DirectDraw Initialization Halvane %s", ModuleVersion).c_str(),
                    MB_OK);
    }
    Log(outcome);
}

std::string CDirectDraw::Open() {
    Log("Making New DirectDraw object");
    const std::string deviceName = ChooseMonitor();
    Log("About to do DirectDrawCreateFromDevice");
    CreateForDevice(deviceName);
    if (!device_) {
        Log("DirectDrawCreateFromDevice failed - using CoCreateInstance");
        if (const HRESULT result = CreateThroughCom(); FAILED(result)) {
            return Format("Failed to Initialize DirectDraw object - code 0x%X.  Is DirectDraw 2 installed?", result);
        }
    }
    if (const HRESULT result = device_->SetCooperativeLevel(nullptr, DDSCL_NORMAL); FAILED(result)) {
        return Format("Failed to set co-operative level - code 0x%X.", result);
    }
    return OpenPrimary();
}

std::string CDirectDraw::ChooseMonitor() {
    const std::vector<HMONITOR> monitors = MonitorsUnder(window_);
    MONITORINFOEXA information{};
    information.cbSize = sizeof information;
    if (monitors.size() != 1 || !GetMonitorInfoA(monitors.front(), &information)) {
        monitor_ = {};
        Log("Single monitor mode");
        return {};
    }
    // CopyToPrimary subtracts this corner to get from screen to surface positions: with a monitor
    // at left 1920, a window at 2000 lies at 80 on its primary surface.
    monitor_ = Rect::Of(information.rcMonitor);
    Log(Format("Multi-monitor mode = device = %s", std::string(information.szDevice)));
    return information.szDevice;
}

void CDirectDraw::CreateForDevice(const std::string& name) {
    if (!library_) {
        library_.reset(LoadSystemLibrary(L"ddraw.dll"));
    }
    // Without the DLL or this export device_ stays null, which sends Open on to COM.
    const auto create = library_ ? EntryPoint<decltype(&DirectDrawCreate)>(library_, "DirectDrawCreate") : nullptr;
    if (!create) {
        return;
    }
    DeviceSearch search{name};
    const auto enumerate = EntryPoint<LPDIRECTDRAWENUMERATEEXA>(library_, "DirectDrawEnumerateExA");
    if (enumerate && !name.empty()) {
        // The callback runs before this call returns, so it may use the local search. The flag
        // brings in the devices of secondary monitors.
        enumerate(&DeviceSearch::Visit, &search, DDENUM_ATTACHEDSECONDARYDEVICES);
    }
    const HRESULT result = create(search.id ? &*search.id : nullptr, device_.Receive(), nullptr);
    Log(Format("Created using%s : 0x%X", name.empty() ? " NULL" : name, result));
}

HRESULT CDirectDraw::CreateThroughCom() {
    const HRESULT result = CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw,
                                            reinterpret_cast<void**>(device_.Receive()));
    // An object from CoCreateInstance has to be initialized before other use; null picks the
    // active display driver.
    return FAILED(result) ? result : device_->Initialize(nullptr);
}

std::string CDirectDraw::OpenPrimary() {
    DDSURFACEDESC description{.dwSize = sizeof description, .dwFlags = DDSD_CAPS};
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    CInterfacePtr<IDirectDrawSurface> surface;
    if (const HRESULT result = device_->CreateSurface(&description, surface.Receive(), nullptr); FAILED(result)) {
        return Format("Failed to create a primary surface - code 0x%X.", result);
    }
    if (const HRESULT result = AsSurface2(*surface, primary_); FAILED(result)) {
        return Format("Failed to create a primary surface (2) - code 0x%X.", result);
    }

    DDPIXELFORMAT format{.dwSize = sizeof format};
    if (const HRESULT result = primary_->GetPixelFormat(&format); FAILED(result)) {
        return Format("Failed to query pixel format - code 0x%X.", result);
    }
    // An alpha flag is ignored. A palettized mode that sets both DDPF_RGB and DDPF_PALETTEINDEXED8
    // fails the first comparison and is let through by the second. A 16 bit RGB mode passes here
    // and is turned down by the bit count below.
    if ((format.dwFlags & ~DDPF_ALPHAPIXELS) != DDPF_RGB && (format.dwFlags & DDPF_PALETTEINDEXED8) == 0) {
        return Format("Only RGB and 8 bit palettized supported at present current flags = 0x%X.", format.dwFlags);
    }
    if (const DWORD bits = format.dwRGBBitCount; bits != 8 && bits != 24 && bits != 32) {
        return Format("Only 8, 24 & 32 bits per pixel supported at present - current setting is %i", bits);
    }
    inUse_ = true;
    Log("lpDDP2 created OK");
    return "Direct Draw Succesfully Tested - will be used";
}

Rect ClientRectOnScreen(HWND window) {
    RECT client{};
    if (window && GetClientRect(window, &client)) {
        // The rectangle is mapped as two points: an 800 by 600 client area whose corner is at
        // (100, 50) becomes (100, 50, 900, 650).
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    }
    return Rect::Of(client);
}

HRESULT AsSurface2(IDirectDrawSurface& surface, CInterfacePtr<IDirectDrawSurface2>& result) {
    return surface.QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<void**>(result.Receive()));
}

}  // namespace halvane
