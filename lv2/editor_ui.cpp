// The editor as an LV2 UI (ui:X11UI): a binary of its own beside the plug-in's, which may run
// in another process, so it knows the plug-in by its control ports alone. The host's values
// arrive through port_event; the user's gestures leave through write_function, framed by
// ui:touch where the host offers it; all the work is done in the host's idle calls. Inside
// the host's window (ui:parent), or for a host that embeds nothing in a window of its own
// that ui:showInterface shows and hides.

#include "lv2/editor_ui_frame.h"
#include "lv2/ports.h"

#include "editor/editor.h"
#include "editor/x11/x11_window.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glimmerfold::lv2 {
namespace {

// The rate the decay times are given at when the host does not say (the room atlas's).
constexpr double fallbackSampleRate = 44100.0;

// What the host offers, found in the features of instantiate.
struct HostFeatures {
    std::optional<unsigned long> parent;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
};

HostFeatures featuresOf(const LV2_Feature* const* features) {
    HostFeatures host;
    for (; features && *features; ++features) {
        const char* uri = (*features)->URI;
        void* data = (*features)->data;
        if (!std::strcmp(uri, LV2_UI__parent)) host.parent = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(data));
        else if (!std::strcmp(uri, LV2_UI__resize)) host.resize = static_cast<const LV2UI_Resize*>(data);
        else if (!std::strcmp(uri, LV2_UI__touch)) host.touch = static_cast<const LV2UI_Touch*>(data);
        else if (!std::strcmp(uri, LV2_URID__map)) host.map = static_cast<const LV2_URID_Map*>(data);
        else if (!std::strcmp(uri, LV2_OPTIONS__options)) host.options = static_cast<const LV2_Options_Option*>(data);
    }
    return host;
}

// The host's option `key` if it gives it with the atom type `type`; null otherwise.
const LV2_Options_Option* findOption(const HostFeatures& host, const char* key, const char* type) {
    if (!host.map || !host.options) return nullptr;
    const LV2_URID keyId = host.map->map(host.map->handle, key);
    const LV2_URID typeId = host.map->map(host.map->handle, type);
    for (const LV2_Options_Option* option = host.options; option->key != 0 || option->value; ++option)
        if (option->key == keyId && option->type == typeId && option->value) return option;
    return nullptr;
}

// An option of type atom:Float (the scale, the sample rate), if the host gives it.
std::optional<float> floatOption(const HostFeatures& host, const char* key) {
    const LV2_Options_Option* option = findOption(host, key, LV2_ATOM__Float);
    if (!option || option->size != sizeof(float)) return std::nullopt;
    return *static_cast<const float*>(option->value);
}

// The title of a window of the UI's own: the host's (an atom:String, NUL included), else the effect's name.
std::string windowTitle(const HostFeatures& host) {
    const LV2_Options_Option* option = findOption(host, LV2_UI__windowTitle, LV2_ATOM__String);
    if (!option || option->size == 0) return std::string(plugin::effectName);
    const char* text = static_cast<const char*>(option->value);
    return std::string(text, strnlen(text, option->size));
}

// The session's rate, for the decay times; a host's nonsense (not a positive finite number) is ignored.
double sampleRateOf(const HostFeatures& host) {
    const std::optional<float> rate = floatOption(host, LV2_PARAMETERS__sampleRate);
    return rate && std::isfinite(*rate) && *rate > 0 ? double(*rate) : fallbackSampleRate;
}

// A scale the host gives overrides the one the server's resources ask for.
editor::X11WindowOptions windowOptions(const HostFeatures& host) {
    editor::X11WindowOptions options;
    if (const std::optional<float> scale = floatOption(host, LV2_UI__scaleFactor)) options.scale = *scale;
    return options;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class EditorUi {
public:
    EditorUi(const HostFeatures& host, LV2UI_Write_Function write, LV2UI_Controller controller)
        : editor_(1.0, sampleRateOf(host)),
          frame_(host.parent ? nullptr : std::make_unique<EditorUiFrame>(windowTitle(host))),
          window_(std::make_unique<editor::X11Window>(editor_, host.parent ? *host.parent : frame_->window(),
                                                      windowOptions(host))),
          write_(write), controller_(controller), touch_(host.touch) {
        const int width = editor_.layout().width, height = editor_.layout().height;
        if (frame_) frame_->setSize(width, height);
        if (host.resize) host.resize->ui_resize(host.resize->handle, width, height);
    }

    ~EditorUi() {
        // Closed mid-drag: the window ends the gesture, and the host hears its end.
        window_.reset();
        send(editor_.input().takeGestures());
    }

    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    // The widget: the editor's window, or the window of its own that holds it.
    unsigned long window() const { return frame_ ? frame_->window() : window_->window(); }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (format != 0 || size != sizeof(float) || port < firstControl || port >= portCount) return;
        float value;
        std::memcpy(&value, buffer, sizeof value);
        editor_.input().setValue(int(port - firstControl), value);
    }

    // Non-zero once the user has closed the UI's own window.
    int idle() {
        window_->timer(nowMs());
        send(editor_.input().takeGestures());
        return frame_ && frame_->closed() ? 1 : 0;
    }

    // In the host's window the host shows and hides it.
    void show() {
        if (frame_) frame_->show();
    }
    void hide() {
        if (frame_) frame_->hide();
    }

private:
    void send(const std::vector<editor::GestureEvent>& gestures) {
        using Kind = editor::GestureEvent::Kind;
        for (const editor::GestureEvent& gesture : gestures) {
            const std::uint32_t port = controlPort(gesture.parameter);
            if (gesture.kind == Kind::value) write_(controller_, port, sizeof(float), 0, &gesture.value);
            else if (touch_) touch_->touch(touch_->handle, port, gesture.kind == Kind::begin);
        }
    }

    editor::Editor editor_;
    std::unique_ptr<EditorUiFrame> frame_;  // null inside the host's window
    std::unique_ptr<editor::X11Window> window_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const HostFeatures host = featuresOf(features);
    if (!write || !widget) return nullptr;
    try {
        auto* ui = new EditorUi(host, write, controller);
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window()));
        return ui;
    } catch (const std::exception&) {
        // No display, no TrueColor, no memory: the host shows its own controls instead.
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) { delete static_cast<EditorUi*>(handle); }

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    static_cast<EditorUi*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) { return static_cast<EditorUi*>(handle)->idle(); }

int show(LV2UI_Handle handle) {
    static_cast<EditorUi*>(handle)->show();
    return 0;
}

int hide(LV2UI_Handle handle) {
    static_cast<EditorUi*>(handle)->hide();
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Show_Interface showInterface{show, hide};
    if (!std::strcmp(uri, LV2_UI__idleInterface)) return &idleInterface;
    if (!std::strcmp(uri, LV2_UI__showInterface)) return &showInterface;
    return nullptr;
}

// The URI is a view of a literal, so it ends in a NUL as the descriptor needs.
static_assert(plugin::lv2UiUri.data()[plugin::lv2UiUri.size()] == '\0');
const LV2UI_Descriptor descriptor{plugin::lv2UiUri.data(), instantiate, cleanup, portEvent, extensionData};

}  // namespace
}  // namespace glimmerfold::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &glimmerfold::lv2::descriptor : nullptr;
}
