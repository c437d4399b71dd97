#pragma once

// Our own declarations of the VST 3 editor interfaces: the view the controller hands out,
// the host's frame around it, the content scale, and the Linux run loop through which the
// host gives the view time on its UI thread (the view then needs no thread of its own).

#include "vst3/abi/base.h"

namespace glimmerfold::vst3 {

// Sizes in physical pixels on Windows and X11, in points on macOS.
struct ViewRect {
    int32 left = 0, top = 0, right = 0, bottom = 0;
    int32 width() const { return right - left; }
    int32 height() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);

inline constexpr char kPlatformTypeHWND[] = "HWND";
inline constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
inline constexpr char kPlatformTypeNSView[] = "NSView";
inline constexpr char kEditorViewType[] = "editor";  // the one name createView knows

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    // The host resizes its window and answers with the view's onSize.
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    virtual tresult PLUGIN_API setContentScaleFactor(float factor) = 0;  // 1.0 = 96 dpi
};

namespace linux_ui {

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

class IEventHandler : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
    virtual void PLUGIN_API onTimer() = 0;
};

// The host's, found by queryInterface on the frame.
class IRunLoop : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace linux_ui

}  // namespace glimmerfold::vst3
