/*
 * Shows the editor's image in a child window and turns the window's messages into editor input.
 * The window carries a pointer to its Handle, through which procedure() reaches respond(). Each
 * timer tick lets the editor paint, compares the result with the image last sent, and invalidates
 * only the difference; the WM_PAINT that follows copies pixels and draws nothing new. All windows
 * share one registered class, counted by openWindows, so construction, messages and destruction
 * belong on one thread.
 */
#include "win32_window.h"

#include "editor/changed_area.h"

#include <windows.h>
#include <windowsx.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace glimmerfold::editor {

namespace {

constexpr wchar_t className[] = L"GlimmerfoldEditor";
constexpr UINT_PTR frameTimer = 1;
// Whole milliseconds, never shorter than a frame.
constexpr UINT timerPeriodMs = UINT(Win32Window::frameMs) + 1;

// Windows of this module open; the class lives exactly as long as one does, so unloading the
// module leaves no class behind. The host's UI thread only.
int openWindows = 0;

// Any address inside the module identifies it, so this finds the plug-in and not the host's
// executable. The reference count is left alone, so there is nothing to free.
HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&openWindows), &module);
    return module;
}

// Per-monitor DPI where USER32 has it (Windows 10 1607 on), found at run time so that older
// Windows still load the module; the system's DPI before that.
double scaleOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // Zero means the function is absent or the window invalid; both fall back to the screen's DPI.
    // 144 DPI gives 144 / 96 = 1.5.
    UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
    if (dpi == 0) {
        const HDC screen = GetDC(nullptr);
        dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? double(dpi) / USER_DEFAULT_SCREEN_DPI : 1.0;
}

// timer() subtracts these times, so the clock must not jump when the system's time is set.
double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An empty result marks a key the editor has no use for, which respond() passes to the host.
std::optional<Key> keyOf(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_LEFT: return Key::left;
    case VK_RIGHT: return Key::right;
    case VK_UP: return Key::up;
    case VK_DOWN: return Key::down;
    case VK_PRIOR: return Key::pageUp;
    case VK_NEXT: return Key::pageDown;
    default: return std::nullopt;
    }
}

}  // namespace

struct Win32Window::Handle {
    Handle(Win32Window& o, Editor& e) : owner(o), editor(e) {}
    Win32Window& owner;
    Editor& editor;
    std::function<void()> onTick;
    // Set in WM_NCCREATE and null again after WM_NCDESTROY; the host may destroy the window first,
    // so test it before use.
    HWND window = nullptr;
    bool whole = false;  // the whole window to redraw (a new size)
    // So far back that the first redraw passes the frame limit wherever the clock starts.
    double lastRedrawMs = -1e300;
    long redraws = 0;
    PixelBuffer onScreen;  // what the window shows

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT respond(UINT message, WPARAM w, LPARAM l);
    void paint();
    void followDpi(double scale);

    std::function<void(int, int)> resized;
};

// WM_NCCREATE arrives while CreateWindowExW is still running, so the Handle is tied to the window
// before that call returns. Messages that come earlier, or after the pointer is cleared, get the
// system's default handling.
LRESULT CALLBACK Win32Window::Handle::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* handle = static_cast<Handle*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        handle->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle));
    }
    auto* handle = reinterpret_cast<Handle*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!handle) return DefWindowProcW(window, message, w, l);
    if (message == WM_NCDESTROY) {
        // Destroyed with the host's window, before this object goes.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        handle->window = nullptr;
        return DefWindowProcW(window, message, w, l);
    }
    return handle->respond(message, w, l);
}

LRESULT Win32Window::Handle::respond(UINT message, WPARAM w, LPARAM l) {
    ControlInput& input = editor.input();
    // Only mouse messages carry these flags in w; the key messages ask GetKeyState instead.
    const bool shift = (GET_KEYSTATE_WPARAM(w) & MK_SHIFT) != 0;
    switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;  // the image covers every pixel: no flash of a background
    case WM_TIMER:
        if (w != frameTimer) break;
        // Values the host hands over here can still be drawn in this same tick.
        if (onTick) onTick();
        owner.timer(steadyMs());
        return 0;
    case WM_LBUTTONDOWN:
        // Keys go to the control the user chose; the drag goes on outside the window.
        SetFocus(window);
        SetCapture(window);
        // GetMessageTime returns a signed count of milliseconds that turns negative after about 25
        // days of uptime; through DWORD it stays positive until it wraps at about 49 days.
        input.pointerDown(float(GET_X_LPARAM(l)), float(GET_Y_LPARAM(l)), shift, double(DWORD(GetMessageTime())));
        return 0;
    case WM_MOUSEMOVE: input.pointerMove(float(GET_X_LPARAM(l)), float(GET_Y_LPARAM(l)), shift); return 0;
    case WM_LBUTTONUP:
        // Before ReleaseCapture, which sends WM_CAPTURECHANGED at once: the cancel() there must
        // come after the drag has ended normally.
        input.pointerUp();
        if (GetCapture() == window) ReleaseCapture();
        return 0;
    // Another window has taken the mouse in mid-drag, so no button-up will arrive here.
    case WM_CAPTURECHANGED: input.cancel(); return 0;
    case WM_MOUSEWHEEL: {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};  // on the screen
        ScreenToClient(window, &at);
        // One notch is 1.0; a finer wheel sends fractions, 30 / 120 = 0.25.
        input.wheel(float(at.x), float(at.y), float(GET_WHEEL_DELTA_WPARAM(w)) / WHEEL_DELTA, shift);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;  // a host's dialog leaves the arrow keys to us
    case WM_KEYDOWN:
        if (const std::optional<Key> key = keyOf(w); key && input.key(*key, GetKeyState(VK_SHIFT) < 0)) return 0;
        // The host's own keys work while the editor has the focus.
        return SendMessageW(GetParent(window), message, w, l);
    case WM_KEYUP:
        if (keyOf(w)) return 0;
        return SendMessageW(GetParent(window), message, w, l);
    case WM_CHAR: return SendMessageW(GetParent(window), message, w, l);
    case WM_DPICHANGED: followDpi(double(LOWORD(w)) / USER_DEFAULT_SCREEN_DPI); return 0;
    // This message, the one child windows get, carries no DPI, so the window is asked.
    case WM_DPICHANGED_AFTERPARENT: followDpi(scaleOf(window)); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, w, l);
}

// The old size is copied first because setScale changes the layout. A scale that is limited to the
// present one, such as 75 % at 100 %, leaves the size alone and tells the host nothing.
void Win32Window::Handle::followDpi(double scale) {
    const int width = editor.layout().width, height = editor.layout().height;
    owner.setScale(scale);
    const Layout& now = editor.layout();
    if (resized && (now.width != width || now.height != height)) resized(now.width, now.height);
}

void Win32Window::Handle::paint() {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = BeginPaint(window, &paint);
    const PixelBuffer& pixels = editor.pixels();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The whole image, clipped by the system to what needs painting.
    SetDIBitsToDevice(dc, 0, 0, DWORD(pixels.width), DWORD(pixels.height), 0, 0, 0, UINT(pixels.height),
                      pixels.pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &paint);
}

Win32Window::Win32Window(Editor& editor, void* parent, const Win32WindowOptions& options)
    : w_(std::make_unique<Handle>(*this, editor)), editor_(editor) {
    // The callbacks go in before the window exists, since messages can arrive during its creation.
    w_->resized = options.resized;
    w_->onTick = options.onTick;
    const HMODULE module = thisModule();
    if (openWindows == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Handle::procedure;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.lpszClassName = className;
        if (!RegisterClassExW(&windowClass)) throw std::runtime_error("cannot register the editor's window class");
    }
    ++openWindows;
    const HWND host = static_cast<HWND>(parent);
    editor_.setScale(options.scale ? *options.scale : scaleOf(host));
    // The image must be ready before creation, as a visible window may be asked to paint at once.
    editor_.paint();
    CreateWindowExW(0, className, L"", WS_CHILD | WS_CLIPSIBLINGS | (options.visible ? WS_VISIBLE : 0), 0, 0,
                    editor_.layout().width, editor_.layout().height, host, nullptr, module, w_.get());
    if (!w_->window) {
        // The destructor does not run when a constructor throws, so the count and the class are
        // undone here.
        if (--openWindows == 0) UnregisterClassW(className, module);
        throw std::runtime_error("cannot create the editor's window");
    }
    SetTimer(w_->window, frameTimer, timerPeriodMs, nullptr);
}

Win32Window::~Win32Window() {
    // Ends a drag still in progress while the editor and window are both there.
    editor_.input().cancel();
    if (w_->window) {
        // Nothing reaches this object while the window goes.
        SetWindowLongPtrW(w_->window, GWLP_USERDATA, 0);
        DestroyWindow(w_->window);
    }
    // After DestroyWindow, because a class with a window still open cannot be unregistered.
    if (--openWindows == 0) UnregisterClassW(className, thisModule());
}

void* Win32Window::window() const { return w_->window; }
bool Win32Window::shown() const {
    // A minimised top-level window still counts as visible, hence the separate test on the root.
    return w_->window && IsWindowVisible(w_->window) && !IsIconic(GetAncestor(w_->window, GA_ROOT));
}
long Win32Window::redraws() const { return w_->redraws; }

void Win32Window::timer(double nowMs) {
    if (!shown()) return;
    // A new size needs a redraw even when the editor has nothing to do.
    if (!editor_.busy() && !w_->whole) return;
    editor_.idle();
    // The idle work above runs even when a redraw is too soon: 10 ms after the last one waits, 17
    // ms passes. A pending whole redraw stays pending.
    if (nowMs - w_->lastRedrawMs < frameMs) return;
    const bool redrawn = editor_.paint();
    if (!redrawn && !w_->whole) return;
    const PixelBuffer& pixels = editor_.pixels();
    const ChangedArea area = w_->whole ? ChangedArea{0, 0, pixels.width, pixels.height} : changedArea(pixels, w_->onScreen);
    w_->whole = false;
    if (area.empty()) return;
    const RECT changed{area.left, area.top, area.right, area.bottom};
    InvalidateRect(w_->window, &changed, FALSE);
    UpdateWindow(w_->window);  // painted now, so what is on screen is known
    // Copied only after the paint, as the base for the next comparison.
    w_->onScreen = pixels;
    w_->lastRedrawMs = nowMs;
    ++w_->redraws;
}

void Win32Window::setVisible(bool visible) {
    // SW_SHOWNA shows the window without activating it.
    if (w_->window) ShowWindow(w_->window, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32Window::setScale(double scale) {
    editor_.setScale(scale);
    if (!w_->window) return;
    SetWindowPos(w_->window, nullptr, 0, 0, editor_.layout().width, editor_.layout().height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The next redraw covers everything, since the last image sent may have another size.
    w_->whole = true;
}

}  // namespace glimmerfold::editor
