#include "cocoa_window.h"

#include "editor/changed_area.h"

#import <Cocoa/Cocoa.h>
#include <objc/runtime.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace glimmerfold::editor {

namespace {

// Whole milliseconds, never shorter than a frame.
constexpr double timerPeriodSeconds = double(int(CocoaWindow::frameMs) + 1) / 1000.0;

// The view's instance variable that leads to its window's state.
Ivar handleVariable = nullptr;

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool shiftIn(NSEvent* event) { return ([event modifierFlags] & NSEventModifierFlagShift) != 0; }

std::optional<Key> keyOf(NSEvent* event) {
    NSString* characters = [event charactersIgnoringModifiers];
    if ([characters length] != 1) return std::nullopt;
    switch ([characters characterAtIndex:0]) {
    case NSLeftArrowFunctionKey: return Key::left;
    case NSRightArrowFunctionKey: return Key::right;
    case NSUpArrowFunctionKey: return Key::up;
    case NSDownArrowFunctionKey: return Key::down;
    case NSPageUpFunctionKey: return Key::pageUp;
    case NSPageDownFunctionKey: return Key::pageDown;
    default: return std::nullopt;
    }
}

BOOL yes(NSView*, SEL) { return YES; }
BOOL yesToEvent(NSView*, SEL, NSEvent*) { return YES; }

}  // namespace

struct CocoaWindow::Handle {
    Handle(CocoaWindow& o, Editor& e) : owner(o), editor(e) {}
    CocoaWindow& owner;
    Editor& editor;
    std::function<void()> onTick;
    NSView* view = nil;
    CFRunLoopTimerRef frameTimer = nullptr;
    bool whole = false;  // the whole view to redraw (a new scale)
    double lastRedrawMs = -1e300;
    long redraws = 0;
    PixelBuffer onScreen;  // what the view was last asked to show

    // The view's class, made at run time once per binary (see there).
    static Class viewClass();
    static Handle*& of(NSView* self);
    Point pixelsAt(NSEvent* event) const;

    // The view's methods.
    static void drawRect(NSView* self, SEL, NSRect dirty);
    static void mouseDown(NSView* self, SEL, NSEvent* event);
    static void mouseDragged(NSView* self, SEL, NSEvent* event);
    static void mouseUp(NSView* self, SEL, NSEvent* event);
    static void scrollWheel(NSView* self, SEL, NSEvent* event);
    static void keyDown(NSView* self, SEL, NSEvent* event);
    static void viewDidChangeBackingProperties(NSView* self, SEL);
    static void fired(CFRunLoopTimerRef, void* handle);
};

Class CocoaWindow::Handle::viewClass() {
    static const Class made = [] {
        // A name of this binary's own: two plug-ins that carry the editor (two formats, or two
        // versions) in one host must not share a class whose methods are in only one of them.
        char name[64];
        std::snprintf(name, sizeof name, "GlimmerfoldEditorView%p", static_cast<void*>(&handleVariable));
        Class c = objc_allocateClassPair([NSView class], name, 0);
        if (!c) return c;
        class_addIvar(c, "handle", sizeof(Handle*), std::uint8_t(std::countr_zero(alignof(Handle*))), "^v");
        const auto add = [c](SEL selector, auto function) {
            class_addMethod(c, selector, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(function)),
                            method_getTypeEncoding(class_getInstanceMethod([NSView class], selector)));
        };
        add(@selector(drawRect:), &drawRect);
        add(@selector(mouseDown:), &mouseDown);
        add(@selector(mouseDragged:), &mouseDragged);
        add(@selector(mouseUp:), &mouseUp);
        add(@selector(scrollWheel:), &scrollWheel);
        add(@selector(keyDown:), &keyDown);
        add(@selector(viewDidChangeBackingProperties), &viewDidChangeBackingProperties);
        add(@selector(acceptsFirstResponder), &yes);
        add(@selector(acceptsFirstMouse:), &yesToEvent);  // the first click in an inactive window counts
        objc_registerClassPair(c);
        handleVariable = class_getInstanceVariable(c, "handle");
        return c;
    }();
    return made;
}

CocoaWindow::Handle*& CocoaWindow::Handle::of(NSView* self) {
    return *reinterpret_cast<Handle**>(static_cast<char*>((__bridge void*)self) + ivar_getOffset(handleVariable));
}

// The view is not flipped: its y counts up from the bottom, in points.
Point CocoaWindow::Handle::pixelsAt(NSEvent* event) const {
    const NSPoint at = [view convertPoint:[event locationInWindow] fromView:nil];
    const double scale = editor.layout().scale;
    return {float(double(at.x) * scale), float(double([view bounds].size.height - at.y) * scale)};
}

void CocoaWindow::Handle::drawRect(NSView* self, SEL, NSRect) {
    const Handle* handle = of(self);
    if (!handle) return;
    const PixelBuffer& pixels = handle->editor.pixels();
    if (pixels.pixels.empty()) return;
    const CGContextRef context = [[NSGraphicsContext currentContext] CGContext];
    const CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    const CGDataProviderRef data = CGDataProviderCreateWithData(nullptr, pixels.pixels.data(),
                                                                pixels.pixels.size() * sizeof(std::uint32_t), nullptr);
    // 0x00RRGGBB words in the machine's (little-endian) order, the top byte unused.
    const auto layout = static_cast<CGBitmapInfo>(static_cast<std::uint32_t>(kCGBitmapByteOrder32Little) |
                                                  static_cast<std::uint32_t>(kCGImageAlphaNoneSkipFirst));
    const CGImageRef image = CGImageCreate(std::size_t(pixels.width), std::size_t(pixels.height), 8, 32,
                                           std::size_t(pixels.width) * 4, space, layout, data, nullptr, false,
                                           kCGRenderingIntentDefault);
    // The image fills the bounds, one pixel to a backing pixel; AppKit clips to what needs drawing.
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextDrawImage(context, NSRectToCGRect([self bounds]), image);
    CGImageRelease(image);
    CGDataProviderRelease(data);
    CGColorSpaceRelease(space);
}

void CocoaWindow::Handle::mouseDown(NSView* self, SEL, NSEvent* event) {
    Handle* handle = of(self);
    if (!handle) return;
    // Keys go to the control the user chose.
    [[self window] makeFirstResponder:self];
    const Point at = handle->pixelsAt(event);
    handle->editor.input().pointerDown(at.x, at.y, shiftIn(event), double([event timestamp]) * 1000.0);
}

// AppKit sends the drag and the release to the view that took the press, inside or outside it.
void CocoaWindow::Handle::mouseDragged(NSView* self, SEL, NSEvent* event) {
    Handle* handle = of(self);
    if (!handle) return;
    const Point at = handle->pixelsAt(event);
    handle->editor.input().pointerMove(at.x, at.y, shiftIn(event));
}

void CocoaWindow::Handle::mouseUp(NSView* self, SEL, NSEvent*) {
    if (Handle* handle = of(self)) handle->editor.input().pointerUp();
}

void CocoaWindow::Handle::scrollWheel(NSView* self, SEL, NSEvent* event) {
    Handle* handle = of(self);
    if (!handle) return;
    // Shift turns a mouse's wheel sideways. A wheel's notch is a line; a trackpad's deltas are
    // points, about ten to a line. Away from the user is up whatever the scrolling preference.
    const CGFloat delta = [event scrollingDeltaY] != 0 ? [event scrollingDeltaY] : [event scrollingDeltaX];
    double notches = double(delta) / ([event hasPreciseScrollingDeltas] ? 10.0 : 1.0);
    if ([event isDirectionInvertedFromDevice]) notches = -notches;
    const Point at = handle->pixelsAt(event);
    handle->editor.input().wheel(at.x, at.y, float(notches), shiftIn(event));
}

void CocoaWindow::Handle::keyDown(NSView* self, SEL, NSEvent* event) {
    Handle* handle = of(self);
    const std::optional<Key> key = keyOf(event);
    if (handle && key && handle->editor.input().key(*key, shiftIn(event))) return;
    // The host's own keys work while the editor has the focus.
    [[self nextResponder] keyDown:event];
}

// Moved to a screen of another backing scale (or into its first window): the same size in
// points, drawn again at the new scale.
void CocoaWindow::Handle::viewDidChangeBackingProperties(NSView* self, SEL) {
    Handle* handle = of(self);
    NSWindow* window = [self window];
    if (!handle || !window) return;
    handle->editor.setScale(double([window backingScaleFactor]));
    handle->whole = true;
}

void CocoaWindow::Handle::fired(CFRunLoopTimerRef, void* handle) {
    Handle& self = *static_cast<Handle*>(handle);
    if (self.onTick) self.onTick();
    self.owner.timer(steadyMs());
}

CocoaWindow::CocoaWindow(Editor& editor, void* parent, const CocoaWindowOptions& options)
    : v_(std::make_unique<Handle>(*this, editor)), editor_(editor) {
    NSView* host = (__bridge NSView*)parent;
    const Class viewClass = Handle::viewClass();
    if (!host || !viewClass) throw std::runtime_error("cannot make the editor's view");
    NSWindow* hostWindow = [host window];
    editor_.setScale(double(hostWindow ? [hostWindow backingScaleFactor] : [[NSScreen mainScreen] backingScaleFactor]));
    editor_.paint();
    NSView* view = [(NSView*)[viewClass alloc] initWithFrame:NSMakeRect(0, 0, baseWidth, baseHeight)];
    Handle::of(view) = v_.get();
    v_->onTick = options.onTick;
    [view setHidden:!options.visible];
    v_->view = view;
    [host addSubview:view];
    CFRunLoopTimerContext context{0, v_.get(), nullptr, nullptr, nullptr};
    v_->frameTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + timerPeriodSeconds,
                                          timerPeriodSeconds, 0, 0, &Handle::fired, &context);
    // In the common modes, so it goes on while the user drags.
    CFRunLoopAddTimer(CFRunLoopGetMain(), v_->frameTimer, kCFRunLoopCommonModes);
}

CocoaWindow::~CocoaWindow() {
    editor_.input().cancel();
    CFRunLoopTimerInvalidate(v_->frameTimer);
    CFRelease(v_->frameTimer);
    // Nothing reaches this object from the view, which the host may hold on to.
    Handle::of(v_->view) = nullptr;
    [v_->view removeFromSuperview];
}

void* CocoaWindow::window() const { return (__bridge void*)v_->view; }
void CocoaWindow::setVisible(bool visible) { [v_->view setHidden:!visible]; }
bool CocoaWindow::shown() const {
    NSWindow* host = [v_->view window];
    return host && ![v_->view isHiddenOrHasHiddenAncestor] && ([host occlusionState] & NSWindowOcclusionStateVisible) != 0;
}
long CocoaWindow::redraws() const { return v_->redraws; }

void CocoaWindow::timer(double nowMs) {
    if (!shown()) return;
    if (!editor_.busy() && !v_->whole) return;
    editor_.idle();
    if (nowMs - v_->lastRedrawMs < frameMs) return;
    const bool redrawn = editor_.paint();
    if (!redrawn && !v_->whole) return;
    const PixelBuffer& pixels = editor_.pixels();
    const ChangedArea area =
        v_->whole ? ChangedArea{0, 0, pixels.width, pixels.height} : changedArea(pixels, v_->onScreen);
    v_->whole = false;
    if (area.empty()) return;
    // Pixels from the top to points from the bottom.
    const double scale = editor_.layout().scale;
    const double height = double([v_->view bounds].size.height);
    [v_->view setNeedsDisplayInRect:NSMakeRect(area.left / scale, height - area.bottom / scale,
                                               (area.right - area.left) / scale, (area.bottom - area.top) / scale)];
    v_->onScreen = pixels;
    v_->lastRedrawMs = nowMs;
    ++v_->redraws;
}

}  // namespace glimmerfold::editor
