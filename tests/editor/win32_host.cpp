/*
 * Plays the host for tests of the Win32 editor window: it creates the parent, pumps the thread's
 * messages, posts input and copies what is on the screen. Input is only queued, so it takes effect
 * once runMessagesUntil dispatches it. Keys that reach the parent land in one list shared by the
 * whole process.
 */
#include "win32_host.h"

namespace glimmerfold::editor::test {

namespace {

constexpr wchar_t hostClass[] = L"GlimmerfoldTestHost";

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_KEYDOWN) keysSentToHost().push_back(w);
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

std::vector<WPARAM>& keysSentToHost() {
    // Built on first call, so another source file may bind a reference to it while its own globals
    // are being initialised.
    static std::vector<WPARAM> keys;
    return keys;
}

HWND createHostWindow() {
    // The class is registered once per process, because registering the same name again would
    // fail; later calls reuse the remembered result.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = hostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = hostClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, hostClass, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1600, 1200, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool runMessagesUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 1500; ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, round < 5 ? 0 : 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Checked only after the queue is drained, so even a condition that already holds gets one
        // round of messages.
        if (done()) return true;
    }
    return false;
}

PixelBuffer screenPixels(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    PixelBuffer pixels(client.right, client.bottom);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    // A negative height makes the DIB top-down, so its rows run in the same order as the buffer's.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC dc = GetDC(window);
    const HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ before = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, dc, 0, 0, SRCCOPY);
    // GDI may batch the copy; the flush completes it before the bits are read directly.
    GdiFlush();
    const auto* seen = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.pixels.size(); ++i) pixels.pixels[i] = seen[i] & 0xFFFFFF;
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

POINT pointerTo(HWND window, float x, float y) {
    POINT at{int(x), int(y)};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    return at;
}

void postMouse(HWND window, UINT message, WPARAM w, float x, float y) {
    pointerTo(window, x, y);
    // Client coordinates, cut to 16 bits each: a y of -60 travels as 0xFFC4 and is negative again
    // when read as signed.
    PostMessageW(window, message, w, MAKELPARAM(int(x), int(y)));
}

HWND onlyChild(HWND parent) {
    const HWND child = GetWindow(parent, GW_CHILD);
    return child && !GetWindow(child, GW_HWNDNEXT) ? child : nullptr;
}

}  // namespace glimmerfold::editor::test
