// The headless mode: the layer's clock, seed, events, pacing and frames switched to the caller's.
#include "platform/headless.h"

#include <SDL2/SDL_opengl.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/music_feeder.h"
#include "platform/platform_internal.h"
#include "platform/sound_output.h"

namespace {

struct Headless {
    HeadlessConfig config;               // the seed
    uint32_t clock = 0;                  // what the clock reads now, milliseconds
    HeadlessFrameSink sink = nullptr;    // receives each shown frame
    void* sink_user = nullptr;           // handed back to the sink
    long sink_every = 1;                 // the sink gets every sink_every-th shown frame
    long shown = 0;                      // frames shown so far
    std::deque<SDL_Event> events;        // input made by the caller, handed out by present_frame
    std::vector<uint32_t> frame;         // a kept frame read back without the renderer's buffers
    SDL_Scancode scancode_of[256] = {};  // an SDL scancode for every PC scan code that has one
    uint64_t audio_frames = 0;           // sound frames the output has played so far
    uint64_t next_pass_frames = 0;       // output time of the music feeders' next pass, frames
};

constexpr int PASS_FRAMES = SOUND_RATE * MUSIC_PASS_MS / 1000;  // output frames between feeder passes

Headless headless;

uint32_t headless_ticks() { return headless.clock; }
uint32_t headless_seed() { return headless.config.seed; }
void headless_pace_wait(int64_t) {}
int64_t headless_now_ns() { return 0; }  // no present interval is ever measured: no self-pacing

// The caller's events first; of SDL's own only the renderer's resets, which must be recovered.
int headless_next_event(SDL_Event* e) {
    if (!headless.events.empty()) {
        *e = headless.events.front();
        headless.events.pop_front();
        return 1;
    }
    while (SDL_PollEvent(e))
        if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) return 1;
    return 0;
}

// Reading a frame back while the renderer still draws it would wait for the drawing, and the
// next turn could not be prepared meanwhile. Headless runs therefore draw into two back buffers in
// turn: once a kept frame is handed to the renderer, drawing moves to the other buffer, and the
// frame is read at a later present, when a fence says it is finished and the renderer is busy
// with the next one. Every turn clears the buffer it draws into, so the pictures are the same.
struct ReadBackCalls {
    void(APIENTRY* read_pixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void(APIENTRY* pixel_store)(GLenum, GLint);
    void(APIENTRY* get_integer)(GLenum, GLint*);
    void(APIENTRY* flush)();
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
    PFNGLFENCESYNCPROC fence_sync;
    PFNGLCLIENTWAITSYNCPROC client_wait_sync;
    PFNGLDELETESYNCPROC delete_sync;
};

// A frame handed to the renderer whose drawing may still be going on.
struct FrameInFlight {
    GLsync done = nullptr;  // signalled once the frame is finished
    int buffer = -1;        // the back buffer holding a kept frame, -1 for a frame nobody keeps
    long number = 0;        // the kept frame's number (from 1)
};

// Frames nobody keeps are fenced this often: unfinished frames hold the renderer's memory, while
// a frame that is never waited for may be dropped unrasterised once the next one clears it.
constexpr int UNKEPT_FENCE_EVERY = 4;

struct ReadBack {
    bool tried = false;                   // set up once, on the first shown frame
    bool usable = false;                  // two back buffers and the calls: frames are read queued
    SDL_Renderer* renderer = nullptr;     // the renderer the buffers belong to
    ReadBackCalls gl{};                   // the renderer's calls
    SDL_Texture* buffers[2] = {};         // the back buffers; [0] is the display's own
    GLuint framebuffers[2] = {};          // a framebuffer reading each (the renderer shares its own)
    int drawing = 0;                      // the buffer the turn draws into
    std::deque<FrameInFlight> in_flight;  // frames handed to the renderer, oldest first
    int unfenced = 0;                     // frames nobody keeps since the last fence
};

ReadBack read_back;

template <typename F>
bool gl_call(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

bool read_back_calls(ReadBackCalls& gl) {
    return gl_call(gl.read_pixels, "glReadPixels") && gl_call(gl.pixel_store, "glPixelStorei") &&
           gl_call(gl.get_integer, "glGetIntegerv") && gl_call(gl.flush, "glFlush") &&
           gl_call(gl.gen_framebuffers, "glGenFramebuffers") &&
           gl_call(gl.bind_framebuffer, "glBindFramebuffer") &&
           gl_call(gl.framebuffer_texture_2d, "glFramebufferTexture2D") &&
           gl_call(gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
           gl_call(gl.delete_framebuffers, "glDeleteFramebuffers") && gl_call(gl.fence_sync, "glFenceSync") &&
           gl_call(gl.client_wait_sync, "glClientWaitSync") && gl_call(gl.delete_sync, "glDeleteSync");
}

// A framebuffer of our own that reads texture; 0 when the renderer cannot give one.
GLuint reading_framebuffer(SDL_Texture* texture) {
    ReadBackCalls& gl = read_back.gl;
    GLint name = 0, bound = 0;
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return 0;
    gl.get_integer(GL_TEXTURE_BINDING_2D, &name);
    SDL_GL_UnbindTexture(texture);
    if (name == 0) return 0;
    GLuint fb = 0;
    gl.get_integer(GL_READ_FRAMEBUFFER_BINDING, &bound);
    gl.gen_framebuffers(1, &fb);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.framebuffer_texture_2d(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              static_cast<GLuint>(name), 0);
    const bool complete = gl.check_framebuffer_status(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (!complete) gl.delete_framebuffers(1, &fb);
    return complete ? fb : 0;
}

// The queued read-back needs the OpenGL renderer with fences; with any other renderer frames are
// read back synchronously, one by one.
void read_back_setup() {
    read_back.tried = true;
    read_back.renderer = display.renderer;
    SDL_RendererInfo info{};
    if (!display.renderer || !display.back_buffer || SDL_GetRendererInfo(display.renderer, &info) != 0 ||
        SDL_strcmp(info.name, "opengl") != 0 || !SDL_GL_GetCurrentContext() ||
        !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object") ||
        !SDL_GL_ExtensionSupported("GL_ARB_sync") || !read_back_calls(read_back.gl))
        return;
    SDL_Texture* spare = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                           SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!spare) return;
    SDL_SetTextureBlendMode(spare, SDL_BLENDMODE_NONE);
    // Black to begin with, as the display's own buffer is.
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(display.renderer, &r, &g, &b, &a);
    SDL_SetRenderTarget(display.renderer, spare);
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    SDL_SetRenderDrawColor(display.renderer, r, g, b, a);
    SDL_SetRenderTarget(display.renderer, display.back_buffer);
    read_back.buffers[0] = display.back_buffer;
    read_back.buffers[1] = spare;
    for (int i = 0; i < 2; ++i) read_back.framebuffers[i] = reading_framebuffer(read_back.buffers[i]);
    read_back.drawing = 0;
    read_back.usable = read_back.framebuffers[0] != 0 && read_back.framebuffers[1] != 0;
    if (!read_back.usable) {
        for (GLuint fb : read_back.framebuffers)
            if (fb) read_back.gl.delete_framebuffers(1, &fb);
        SDL_DestroyTexture(spare);
        read_back.buffers[1] = nullptr;
    }
}

// Waits until the oldest frame in flight is finished; a kept one is read from its buffer, which
// nothing draws into until then, and handed to the sink.
void complete_oldest() {
    ReadBackCalls& gl = read_back.gl;
    FrameInFlight f = read_back.in_flight.front();
    read_back.in_flight.pop_front();
    bool ok = f.done != nullptr;
    if (ok) {
        GLenum r;
        do r = gl.client_wait_sync(f.done, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
        while (r == GL_TIMEOUT_EXPIRED);
        ok = r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
        gl.delete_sync(f.done);
    }
    if (f.buffer < 0) return;
    if (ok) {
        headless.frame.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
        GLint bound = 0;
        gl.get_integer(GL_READ_FRAMEBUFFER_BINDING, &bound);
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, read_back.framebuffers[f.buffer]);
        gl.pixel_store(GL_PACK_ALIGNMENT, 4);
        gl.pixel_store(GL_PACK_ROW_LENGTH, 0);
        // A render target's rows are stored top row first: read as they are.
        gl.read_pixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                       headless.frame.data());
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
    headless.sink(ok ? headless.frame.data() : nullptr, f.number, headless.sink_user);
}

// Hands the renderer this frame's drawing, moves drawing to the other buffer after a kept frame,
// then finishes the frames before it: the renderer draws one frame while the caller prepares the
// next, and its queued work stays a few frames deep whatever the interval between kept frames.
void queue_frame(bool kept, long number) {
    SDL_RenderFlush(display.renderer);
    FrameInFlight f;
    if (kept) {
        f.buffer = read_back.drawing;
        f.number = number;
        read_back.drawing ^= 1;
        display.back_buffer = read_back.buffers[read_back.drawing];
        SDL_SetRenderTarget(display.renderer, display.back_buffer);
    } else if (++read_back.unfenced < UNKEPT_FENCE_EVERY) {
        return;
    }
    read_back.unfenced = 0;
    f.done = read_back.gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    read_back.gl.flush();
    read_back.in_flight.push_back(f);
    while (read_back.in_flight.size() > 1) complete_oldest();
}

// Forgets the queued read-back; frames still in flight are reported lost.
void read_back_drop() {
    for (const FrameInFlight& f : read_back.in_flight)
        if (f.buffer >= 0) headless.sink(nullptr, f.number, headless.sink_user);
    read_back = ReadBack{};
}

void headless_frame_shown() {
    if (!headless.sink) return;
    const bool kept = headless.shown++ % headless.sink_every == 0;
    const long number = (headless.shown - 1) / headless.sink_every + 1;
    if (read_back.tried && read_back.renderer != display.renderer) {
        read_back_drop();  // the renderer went, and its buffers with it
    } else if (read_back.usable && display.back_buffer != read_back.buffers[read_back.drawing]) {
        // The display remade its back buffer (the renderer lost its targets): start afresh.
        read_back.gl.delete_framebuffers(2, read_back.framebuffers);
        SDL_DestroyTexture(read_back.buffers[read_back.drawing ^ 1]);
        read_back_drop();
    }
    if (!read_back.tried) read_back_setup();
    if (read_back.usable) {
        queue_frame(kept, number);
        return;
    }
    // Without queued read-back: the renderer's own copy, into one buffer kept for the run.
    if (!kept) {
        SDL_RenderFlush(display.renderer);
        return;
    }
    headless.frame.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    const bool ok = read_back_buffer(headless.frame.data());
    headless.sink(ok ? headless.frame.data() : nullptr, number, headless.sink_user);
}

void push(const SDL_Event& e) { headless.events.push_back(e); }

constexpr int RASTERISER_MOST_THREADS = 6;  // see headless_enable

}  // namespace

void headless_enable(const HeadlessConfig& config) {
    headless.config = config;
    // No window system and no sound card: the same pictures and sound on every machine.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa's software rasteriser starts a thread per core of the machine, not of this process:
    // on the cores a run is given, fewer threads spend less time waiting on each other. A frame
    // is small: past about six threads they only wait more and take cores from the frame writers
    // and the video's encoder.
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        setenv("LP_NUM_THREADS", std::to_string(std::min(CPU_COUNT(&cpus), RASTERISER_MOST_THREADS)).c_str(),
               0);
    for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc)
        if (const int code = pc_scan_code(static_cast<SDL_Scancode>(sc)))
            headless.scancode_of[code] = static_cast<SDL_Scancode>(sc);
    platform_sources = {headless_ticks,     headless_seed,   headless_next_event,
                        headless_pace_wait, headless_now_ns, headless_frame_shown};
    display.draw_pixels = false;
    display.to_screen = false;  // nobody looks at the window: the sink reads the back buffer
    sound_output_set_manual(true);
    music_set_manual(true);
}

int headless_turns_per_second(int refresh_hz) { return turns_per_second(refresh_hz); }

void headless_set_clock(uint32_t ms) { headless.clock = ms; }

void headless_finish_frames() {
    if (!read_back.usable || read_back.renderer != display.renderer) {
        read_back_drop();
        return;
    }
    // The frame drawn last may still be queued behind frames nobody keeps.
    SDL_RenderFlush(display.renderer);
    FrameInFlight last;
    last.done = read_back.gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    read_back.in_flight.push_back(last);
    while (!read_back.in_flight.empty()) complete_oldest();
    // The display goes on with the buffer drawn into last; the other one goes.
    read_back.gl.delete_framebuffers(2, read_back.framebuffers);
    SDL_DestroyTexture(read_back.buffers[read_back.drawing ^ 1]);
    read_back = ReadBack{};
}

void headless_set_frame_sink(HeadlessFrameSink sink, void* user, long every) {
    headless.sink = sink;
    headless.sink_user = user;
    headless.sink_every = every > 0 ? every : 1;
    display.draw_pixels = sink != nullptr;  // without a sink no pixel is ever looked at
}

void headless_mouse_motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
}

void headless_mouse_wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void headless_mouse_button(int button, bool down) {
    static const Uint8 sdl_button[4] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 1 || button > 3) return;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = sdl_button[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
}

void headless_key(int code, bool down) {
    if (code < 0 || code > 255 || headless.scancode_of[code] == SDL_SCANCODE_UNKNOWN) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = headless.scancode_of[code];
    push(e);
}

void headless_focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
}

void headless_advance_audio(int frames, int16_t* out) {
    // Play up to each pass time, run every module's pass there, and go on: the mixer's lead over
    // the sound heard is what the feeder threads would keep live.
    while (frames > 0) {
        if (headless.audio_frames == headless.next_pass_frames) {
            for (int n = 0; n < MUSIC_NUMBERS; ++n) music_feeder_pass(n);
            headless.next_pass_frames += PASS_FRAMES;
        }
        const int step = static_cast<int>(std::min<uint64_t>(
            static_cast<uint64_t>(frames), headless.next_pass_frames - headless.audio_frames));
        sound_output_advance(step, out);
        if (out) out += static_cast<ptrdiff_t>(step) * 2;
        headless.audio_frames += static_cast<uint64_t>(step);
        frames -= step;
    }
}
