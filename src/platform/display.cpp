// The display: window, accelerated renderer, the 800 x 600 back buffer, presentation and pacing.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/music_service.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

PlatformDisplay display;

namespace {

uint32_t default_ticks() { return static_cast<uint32_t>(SDL_GetTicks64()); }

uint32_t default_random_seed() {
    const uint64_t thread = SDL_ThreadID();
    return static_cast<uint32_t>(SDL_GetTicks64()) ^ static_cast<uint32_t>(thread) ^
           static_cast<uint32_t>(thread >> 32);
}

int default_next_event(SDL_Event* e) { return SDL_PollEvent(e); }

int64_t default_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void default_pace_wait(int64_t until_ns) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until_ns)));
}

constexpr int FAST_PRESENTS_TO_PACE = 8;  // presents in a row at under half a refresh: no vsync

bool make_back_buffer() {
    display.back_buffer = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!display.back_buffer) return false;
    SDL_SetTextureBlendMode(display.back_buffer, SDL_BLENDMODE_NONE);
    if (SDL_SetRenderTarget(display.renderer, display.back_buffer) != 0) return false;
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    return true;
}

// False only on an X display with no window manager that would grant a full-screen request
// (none has announced itself on the root window).
bool window_manager_present() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0 || !SDL_GetWindowWMInfo(display.window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* x = info.info.x11.display;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &left, &data) == Success &&
                       items == 1;
    if (data) XFree(data);
    return found;
}

// Covers the whole screen at the mode it already has: the screen's mode is never changed, so other
// windows keep their places and nothing is left to restore. False when that cannot be done.
bool enter_full_screen() {
    const int index = SDL_GetWindowDisplayIndex(display.window);
    if (!window_manager_present()) {
        // Nobody would grant the request and the window would keep its 800 x 600 in a corner:
        // the borderless window covers the screen itself, and the frame is scaled to fill it.
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return false;
        SDL_SetWindowPosition(display.window, bounds.x, bounds.y);
        SDL_SetWindowSize(display.window, bounds.w, bounds.h);
        return true;
    }
    return SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

// The refresh rate of the screen the window is on, whole hertz; 0 when the mode states none.
int mode_refresh_hz() {
    const int index = SDL_GetWindowDisplayIndex(display.window);
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    if (SDL_GetWindowDisplayMode(display.window, &mode) == 0) return mode.refresh_rate;
    return 0;
}

// Drops the intermediate picture of the sharp scaling; it is made again when next needed.
void drop_sharp_stage() {
    if (display.sharp_stage) SDL_DestroyTexture(display.sharp_stage);
    display.sharp_stage = nullptr;
    display.sharp_factor = 0;
}

// Whether the window's output is exactly the frame's size, in at least 8 bits a colour: the frame
// is then drawn straight into it, with nothing to scale and the same pixels as the back buffer's.
bool output_takes_frame() {
    if (!display.to_screen || !display.draw_pixels) return false;
    int out_w = 0, out_h = 0;
    SDL_SetRenderTarget(display.renderer, nullptr);  // with a target set, its size is the output
    if (SDL_GetRendererOutputSize(display.renderer, &out_w, &out_h) != 0) return false;
    return out_w == SCREEN_WIDTH && out_h == SCREEN_HEIGHT &&
           SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(display.window)) >= 24;
}

// Chooses where the coming frame is drawn: straight into the window where its output is 800 x 600
// (a copy through the back buffer would cost a third of the frame and change nothing), otherwise
// into the back buffer, made when first needed. A target newly taken starts black. False when the
// back buffer cannot be made.
bool select_target() {
    const bool was_direct = display.direct;
    display.direct = output_takes_frame();
    if (display.direct) {
        if (!was_direct) {
            SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
            SDL_RenderClear(display.renderer);
        }
        return true;
    }
    if (!display.back_buffer) return make_back_buffer();
    return SDL_SetRenderTarget(display.renderer, display.back_buffer) == 0;
}

// Remakes what the renderer lost: the back buffer (cleared to black) and, after a device reset,
// every texture from the pixels kept in system memory.
bool recover_display() {
    drop_sharp_stage();
    if (display.device_reset) {
        sprites_drop_textures();
        images_drop_textures();
    }
    if (display.back_buffer) {
        SDL_SetRenderTarget(display.renderer, nullptr);
        SDL_DestroyTexture(display.back_buffer);
        display.back_buffer = nullptr;
    }
    display.direct = false;  // whichever target is taken now starts black
    bool ok = select_target();
    if (ok && display.device_reset) ok = sprites_remake_textures() && images_remake_textures();
    display.targets_reset = false;
    display.device_reset = false;
    return ok;
}

// The back buffer enlarged by the whole factor, pixel for pixel, as a render target; null when it
// cannot be made (the copy is then filtered in one step).
SDL_Texture* sharp_stage(int factor) {
    if (display.sharp_factor == factor && display.sharp_stage) return display.sharp_stage;
    drop_sharp_stage();
    display.sharp_stage =
        SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                          SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor);
    if (!display.sharp_stage) return nullptr;
    SDL_SetTextureBlendMode(display.sharp_stage, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(display.sharp_stage, SDL_ScaleModeLinear);
    display.sharp_factor = factor;
    return display.sharp_stage;
}

// Copies the back buffer to the screen and shows it.
void show_back_buffer() {
    SDL_Renderer* r = display.renderer;
    int out_w = 0, out_h = 0;
    SDL_SetRenderTarget(r, nullptr);  // first: with the back buffer as target, its size is the output
    SDL_GetRendererOutputSize(r, &out_w, &out_h);
    const OutputFit fit = fit_output(out_w, out_h, display.max_texture_side);
    SDL_Texture* source = display.back_buffer;
    int enlarged = 1;  // the source's size in frames
    if (fit.factor >= 2) {
        if (SDL_Texture* stage = sharp_stage(fit.factor)) {
            SDL_SetTextureScaleMode(display.back_buffer, SDL_ScaleModeNearest);
            SDL_SetRenderTarget(r, stage);
            SDL_RenderCopy(r, display.back_buffer, nullptr, nullptr);
            SDL_SetRenderTarget(r, nullptr);
            source = stage;
            enlarged = fit.factor;
        }
    }
    const bool exact = fit.frame.w == SCREEN_WIDTH * enlarged && fit.frame.h == SCREEN_HEIGHT * enlarged;
    SDL_SetTextureScaleMode(source, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (fit.frame.w != out_w || fit.frame.h != out_h) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    SDL_RenderCopy(r, source, nullptr, &fit.frame);
    SDL_RenderPresent(r);
}

// Shows the frame, then chooses where the next one is drawn. One drawn straight into the window is
// shown as it is, unless the window changed size under it: it is then dropped. The back buffer
// goes into the largest centred 4:3 rectangle with black bars around it, enlarged by the largest
// whole factor without filtering and only the rest of the way with bilinear filtering, so that a
// large screen shows sharp pixels rather than a soft picture. False when the next frame has
// nowhere to be drawn.
bool show_frame() {
    if (!display.draw_pixels || !display.to_screen) return true;
    if (display.direct) {
        if (output_takes_frame()) SDL_RenderPresent(display.renderer);
        return select_target();
    }
    show_back_buffer();
    return select_target();
}

// Waits until one turn interval after the last paced turn. A turn that came far too late (a slow
// turn, a stall) starts the count afresh instead of being caught up.
void pace_turn() {
    const int64_t now = platform_sources.now_ns();
    if (display.last_turn_ns == 0) {
        display.last_turn_ns = now;
        return;
    }
    int64_t due = display.last_turn_ns + display.turn_ns;
    if (due < now - display.turn_ns) due = now;
    if (due > now) platform_sources.pace_wait(due);
    display.last_turn_ns = due;
}

// Presentation waits for the retrace by itself unless it was found not to, or unless a turn spans
// more than one refresh (a display faster than 60 Hz): then the turn is paced here first, and the
// present still lands on a retrace.
bool present_needs_pacing() { return display.self_paced || display.turn_ns > display.refresh_ns; }

// Detects presentation that returns much faster than the refresh interval.
void measure_after_present() {
    const int64_t now = platform_sources.now_ns();
    if (!display.self_paced && display.last_present_ns != 0) {
        if (now - display.last_present_ns < display.refresh_ns / 2) {
            if (++display.fast_presents >= FAST_PRESENTS_TO_PACE) {
                display.self_paced = true;
                display.last_turn_ns = now;
            }
        } else {
            display.fast_presents = 0;
        }
    }
    display.last_present_ns = now;
}

void display_window_handler(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (display.open) display.active = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (display.active) display.last_turn_ns = 0;  // inactive turns are paced from now on
            display.active = false;
            display.last_present_ns = 0;  // the pause is not a present interval
            input_release_capture();
            break;
        default:  // the close request is ignored: Escape is the only way out
            break;
    }
}

void handle_pending_events() {
    SDL_Event e;
    while (platform_sources.next_event(&e)) {
        switch (e.type) {
            case SDL_WINDOWEVENT:
                display_window_handler(e.window);
                break;
            case SDL_RENDER_TARGETS_RESET:
                display.targets_reset = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                display.device_reset = true;
                break;
            case SDL_QUIT:
                break;
            default:
                input_handle_event(e);
                break;
        }
    }
}

// Xlib calls this when the connection to the X server breaks (the server ended, or the desktop
// killed the window's client), and ends the process itself should it return: static records
// would then be destroyed under running threads. Nothing can be drawn on or released from the
// display any more. The sound ends here instead, every feeder stopped and joined, the reason is
// told, and the process ends at once with status 1: the exit handlers would only reach for the
// dead connection again.
int display_connection_lost(Display*) {
    free_all_music();
    release_sound();
    std::fputs("Zorva Telik: the connection to the display was lost\n", stderr);
    std::_Exit(1);
}

}  // namespace

PlatformSources platform_sources = {default_ticks,     default_random_seed, default_next_event,
                                    default_pace_wait, default_now_ns,      nullptr};

void display_set_refresh(int hz) {
    display.refresh_ns = 1000000000 / (hz > 0 ? hz : SCENE_TURN_RATE);
    display.turn_ns = 1000000000 / turns_per_second(hz);
    display.last_turn_ns = 0;
}

OutputFit fit_output(int out_w, int out_h, int max_texture_side) {
    OutputFit fit{{0, 0, out_w, out_h}, 1};
    // The larger scale at which 800 x 600 still fits: compare 800 * out_h with 600 * out_w.
    if (static_cast<int64_t>(out_w) * SCREEN_HEIGHT <= static_cast<int64_t>(out_h) * SCREEN_WIDTH)
        fit.frame.h = static_cast<int>(static_cast<int64_t>(out_w) * SCREEN_HEIGHT / SCREEN_WIDTH);
    else
        fit.frame.w = static_cast<int>(static_cast<int64_t>(out_h) * SCREEN_WIDTH / SCREEN_HEIGHT);
    fit.frame.x = (out_w - fit.frame.w) / 2;
    fit.frame.y = (out_h - fit.frame.h) / 2;
    fit.factor = fit.frame.w / SCREEN_WIDTH < fit.frame.h / SCREEN_HEIGHT ? fit.frame.w / SCREEN_WIDTH
                                                                          : fit.frame.h / SCREEN_HEIGHT;
    while (fit.factor > 1 && SCREEN_WIDTH * fit.factor > max_texture_side) --fit.factor;
    if (fit.factor < 1) fit.factor = 1;
    return fit;
}

bool platform_video_init() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return platform_refused("no video output");
    // With no display server SDL falls back to a driver that shows nothing: the intro would run
    // unseen and could never be ended. Those drivers count only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !(wanted && SDL_strcasestr(wanted, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display server (DISPLAY or WAYLAND_DISPLAY) to show it on");
        return platform_refused("no video output");
    }
    if (driver && SDL_strcasecmp(driver, "x11") == 0) XSetIOErrorHandler(display_connection_lost);
    return true;
}

bool display_ensure_window() {
    if (display.window) return true;
    if (!display.video_for_display) {
        if (!platform_video_init()) return false;
        display.video_for_display = true;
    }
    display.window = SDL_CreateWindow("", 0, 0, display.first_window_side, display.first_window_side,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
    return display.window != nullptr || platform_refused("no window");
}

int read_back_buffer(uint32_t* xrgb) {
    if (!display.renderer || !display_has_target()) return 0;
    display_release_clear();
    SDL_SetRenderTarget(display.renderer, display.direct ? nullptr : display.back_buffer);
    const SDL_Rect frame{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};  // the window may have grown since
    if (SDL_RenderReadPixels(display.renderer, &frame, SDL_PIXELFORMAT_RGB888, xrgb, SCREEN_WIDTH * 4) != 0)
        return 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) xrgb[i] &= 0x00FFFFFF;  // the unused top byte
    return 1;
}

void setup_platform() {
    // Quads are sent one by one; SDL batches them into few draw calls.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    // SDL would turn an interrupt signal into a quit event, which the intro ignores: ours end the
    // intro as Escape does. A headless run keeps the usual meaning of the signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (display.to_screen) signals_install();
    setup_music();
}

int init_sprites() {
    if (!display_ensure_window()) return 0;
    if (!display.renderer) {
        display.renderer = SDL_CreateRenderer(
            display.window, -1,
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
        if (!display.renderer) return platform_refused("no accelerated drawing");
        ++display.renderers_made;
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(display.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED) ||
            !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
            SDL_DestroyRenderer(display.renderer);
            display.renderer = nullptr;
            SDL_SetError("the renderer draws in software or without target textures");
            return platform_refused("no accelerated drawing");
        }
        const int side = info.max_texture_width < info.max_texture_height ? info.max_texture_width
                                                                          : info.max_texture_height;
        display.max_texture_side = side > 0 ? side : INT_MAX;
    }
    // At least one mode in 32-bit, 24-bit or 16-bit colour; drivers without a real screen state
    // no format at all.
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        const int bits = SDL_BITSPERPIXEL(mode.format);
        if (mode.format == SDL_PIXELFORMAT_UNKNOWN || bits == 15 || bits == 16 || bits == 24 || bits == 32)
            return 1;
    }
    return 0;
}

int open_display(int width, int height, int /*depth*/, const char* title) {
    if (display.open) return 1;
    if (!display.window || !display.renderer || width != SCREEN_WIDTH || height != SCREEN_HEIGHT) return 0;
    SDL_SetWindowTitle(display.window, title);
    SDL_SetWindowPosition(display.window, 0, 0);
    SDL_SetWindowSize(display.window, SCREEN_WIDTH, SCREEN_HEIGHT);
    display.direct = false;
    if (!enter_full_screen()) {
        SDL_SetWindowFullscreen(display.window, 0);
        return 0;
    }
    SDL_ShowWindow(display.window);
    SDL_RaiseWindow(display.window);
    // Once shown: some drivers give the window its full-screen size only then.
    if (!select_target()) {
        if (display.back_buffer) SDL_DestroyTexture(display.back_buffer);
        display.back_buffer = nullptr;
        display.direct = false;
        SDL_HideWindow(display.window);
        SDL_SetWindowFullscreen(display.window, 0);
        return 0;
    }
    SDL_ShowCursor(SDL_DISABLE);
    display_set_refresh(mode_refresh_hz());
    display.self_paced = false;
    display.fast_presents = 0;
    display.last_present_ns = 0;
    display.last_turn_ns = 0;
    display.open = true;
    display.active = true;
    return 1;
}

int present_frame() {
    display_release_clear();  // the frame drawn ends here
    handle_pending_events();
    if (!display.open) return 1;
    if (!display.active) {
        // Nothing to show, and nothing to wait for either: the turn is paced here, so that the
        // scene moves on at its usual speed without taking a whole core.
        display.drawn_unseen = true;  // the coming turn draws nothing (display_rasterising)
        pace_turn();
        return 1;
    }
    if (display.targets_reset || display.device_reset || !display_has_target()) {
        if (!recover_display()) {
            display.active = false;
            return 0;
        }
    }
    quads_close_pass();
    drawing_close();
    if (display.drawn_unseen) {
        // Back in front: the last turn drew nothing, so the next frame is the first worth showing.
        display.drawn_unseen = false;
        return 1;
    }
    if (present_needs_pacing()) pace_turn();
    if (!show_frame()) {
        display.active = false;
        return 0;
    }
    measure_after_present();
    if (platform_sources.frame_shown) platform_sources.frame_shown();
    return 1;
}

int display_active() { return display.open && display.active; }

void clear_frame(uint32_t colour) {
    if (!display.open || !display_has_target() || !display_rasterising()) return;
    // Drawn with the frame's first drawing, or not at all: an image laid over the whole frame
    // right after it makes it needless (backdrop.cpp, and headless.cpp for headless runs).
    if (display.hold_clears || display.to_screen) {
        display.clear_held = true;
        display.held_clear = colour;
        return;
    }
    SDL_SetRenderDrawColor(display.renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
    SDL_RenderClear(display.renderer);
}

void display_release_clear() {
    if (!display.clear_held) return;
    display.clear_held = false;
    const uint32_t colour = display.held_clear;
    SDL_SetRenderDrawColor(display.renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
    SDL_RenderClear(display.renderer);
}

void close_display() {
    quads_close_pass();
    drawing_close();
    sprites_free_all();
    images_drop_textures();
    drop_sharp_stage();
    if (display.back_buffer) SDL_DestroyTexture(display.back_buffer);
    display.back_buffer = nullptr;
    display.direct = false;
    if (display.renderer) SDL_DestroyRenderer(display.renderer);
    display.renderer = nullptr;
    if (display.window) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_HideWindow(display.window);
        SDL_DestroyWindow(display.window);
        display.window = nullptr;
    }
    if (display.video_for_display) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    display.video_for_display = false;
    display.open = false;
    display.active = false;
}
