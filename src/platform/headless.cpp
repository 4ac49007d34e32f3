// The headless mode: the layer's clock, seed, events, pacing and frames switched to the caller's.
#include "platform/headless.h"

#include <SDL2/SDL_egl.h>
#include <SDL2/SDL_opengl.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl_calls.h"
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
// next turn could not be prepared meanwhile. Headless runs therefore draw into back buffers in
// turn: once a kept frame is handed to the renderer, drawing moves to the next buffer, and the
// frame is read once a fence says it is finished. Every turn clears the buffer it draws into, so
// the pictures are the same.
//
// Mesa's software renderer finishes all the work handed to its rasteriser before it lets a buffer
// it drew into be read, and a read through the renderer's own context first hands it the frame
// being drawn. Kept frames are therefore read on a thread of their own, through a second context
// that shares the renderer's textures: a kept frame reaches the rasteriser only once the read of
// the one before has begun, so that each read waits for its own frame alone, and the renderer
// rasterises one frame while that thread reads the one before and the turn draws the next into a
// third buffer. Where no second context can be made, or kept frames are far apart, frames are
// read on the caller's thread at the next kept frame's present.
//
// Once it has read a buffer, that thread also lays into it the image the frame copied over its
// whole area right after its clear (the backdrop), from the image's pixels: the next frame drawn
// there then needs neither the clear nor that copy, which would cost the rasteriser as much as
// some of the scene.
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
    void(APIENTRY* bind_texture)(GLenum, GLuint);
    void(APIENTRY* tex_sub_image)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    GLenum(APIENTRY* get_error)();
};

constexpr int BUFFERS = 3;  // the one drawn into, the one being rasterised, the one being read

// An image's pixels as laid into a buffer, shared by the frames that lay them.
using LaidPixels = std::shared_ptr<const std::vector<uint8_t>>;

// A frame handed to the renderer whose drawing may still be going on.
struct FrameInFlight {
    GLsync done = nullptr;  // signalled once the frame is finished
    int buffer = -1;        // the back buffer holding a kept frame, -1 for a frame nobody keeps
    long number = 0;        // the kept frame's number (from 1)
    LaidImage lay;          // the image to lay into the buffer once the frame is read, if any
    LaidPixels pixels;      // its pixels
};

// Frames nobody keeps are fenced this often: unfinished frames hold the renderer's memory, while
// a frame that is never waited for may be dropped unrasterised once the next one clears it.
constexpr int UNKEPT_FENCE_EVERY = 4;

// Where a back buffer's kept frame is on its way to the sink, in this order.
enum BufferState { BUFFER_FREE, BUFFER_QUEUED, BUFFER_READING, BUFFER_READ, BUFFER_UNREADABLE };

// The thread that reads kept frames through its own context. Its fields below the lock are shared.
struct Reader {
    SDL_GLContext context = nullptr;                      // shares the renderer's textures
    EGLDisplay egl_display = nullptr;                     // the renderer's, and so the context's
    EGLenum egl_api = 0;                                  // the context's kind
    PFNEGLBINDAPIPROC bind_api = nullptr;                 // EGL's calls for making it current...
    PFNEGLMAKECURRENTPROC make_current = nullptr;         // ...on the thread, with no surface:
    PFNEGLRELEASETHREADPROC release_thread = nullptr;     // SDL's offscreen driver cannot
    GLuint textures[BUFFERS] = {};                        // the back buffers' names in it
    std::vector<uint32_t> pixels[BUFFERS];                // each buffer's frame once read
    std::deque<FrameInFlight> order;                      // kept frames handed over, oldest first
    std::thread thread;                                   // reads the frames
    std::mutex lock;                                      // guards what follows
    std::condition_variable changed;                      // a job, a read or the end
    std::deque<FrameInFlight> jobs;                       // frames the thread has still to read
    BufferState state[BUFFERS] = {};                      // each buffer's kept frame
    LaidImage laid[BUFFERS];                              // the image laid into each once read
    enum { STARTING, RUNNING, FAILED } start = STARTING;  // whether the context could be used
    bool stopping = false;                                // no more jobs will come
    bool dropping = false;                                // the renderer went: read nothing more
};

struct ReadBack {
    bool tried = false;                   // set up once, on the first shown frame
    bool usable = false;                  // the back buffers and the calls: frames are read queued
    SDL_Renderer* renderer = nullptr;     // the renderer the buffers belong to
    ReadBackCalls gl{};                   // the renderer's calls
    SDL_Texture* buffers[BUFFERS] = {};   // the back buffers; [0] is the display's own
    GLuint framebuffers[BUFFERS] = {};    // a framebuffer reading each (the renderer shares its own)
    int drawing = 0;                      // the buffer the turn draws into
    std::deque<FrameInFlight> in_flight;  // frames handed to the renderer, oldest first
    int unfenced = 0;                     // frames nobody keeps since the last fence
    Reader* reader = nullptr;             // reads kept frames on a thread of its own, if it runs
    LaidImage lay;                        // the image whose pixels are held below
    LaidPixels lay_pixels;                // a copy of them, for the reading thread
};

ReadBack read_back;

bool read_back_calls(ReadBackCalls& gl) {
    return gl_call(gl.read_pixels, "glReadPixels") && gl_call(gl.pixel_store, "glPixelStorei") &&
           gl_call(gl.get_integer, "glGetIntegerv") && gl_call(gl.flush, "glFlush") &&
           gl_call(gl.gen_framebuffers, "glGenFramebuffers") &&
           gl_call(gl.bind_framebuffer, "glBindFramebuffer") &&
           gl_call(gl.framebuffer_texture_2d, "glFramebufferTexture2D") &&
           gl_call(gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
           gl_call(gl.delete_framebuffers, "glDeleteFramebuffers") && gl_call(gl.fence_sync, "glFenceSync") &&
           gl_call(gl.client_wait_sync, "glClientWaitSync") && gl_call(gl.delete_sync, "glDeleteSync") &&
           gl_call(gl.bind_texture, "glBindTexture") && gl_call(gl.tex_sub_image, "glTexSubImage2D") &&
           gl_call(gl.get_error, "glGetError");
}

// The renderer's name of a texture; 0 when it gives none.
GLuint texture_name(SDL_Texture* texture) {
    GLint name = 0;
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return 0;
    read_back.gl.get_integer(GL_TEXTURE_BINDING_2D, &name);
    SDL_GL_UnbindTexture(texture);
    return static_cast<GLuint>(name);
}

// A framebuffer of the current context that reads the texture named name; 0 when it cannot.
GLuint reading_framebuffer(GLuint name) {
    ReadBackCalls& gl = read_back.gl;
    if (name == 0) return 0;
    GLint bound = 0;
    GLuint fb = 0;
    gl.get_integer(GL_READ_FRAMEBUFFER_BINDING, &bound);
    gl.gen_framebuffers(1, &fb);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.framebuffer_texture_2d(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    const bool complete = gl.check_framebuffer_status(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (!complete) gl.delete_framebuffers(1, &fb);
    return complete ? fb : 0;
}

// Waits until a frame's fence is signalled; false when it cannot be waited for.
bool wait_finished(GLsync done) {
    if (!done) return false;
    GLenum r;
    do r = read_back.gl.client_wait_sync(done, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
    while (r == GL_TIMEOUT_EXPIRED);
    read_back.gl.delete_sync(done);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

// Reads the frame in the current context's framebuffer fb into xrgb.
void read_frame(GLuint fb, uint32_t* xrgb) {
    ReadBackCalls& gl = read_back.gl;
    GLint bound = 0;
    gl.get_integer(GL_READ_FRAMEBUFFER_BINDING, &bound);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.pixel_store(GL_PACK_ALIGNMENT, 4);
    gl.pixel_store(GL_PACK_ROW_LENGTH, 0);
    // A render target's rows are stored top row first: read as they are.
    gl.read_pixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, xrgb);
    gl.bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
}

// Writes an image's pixels into the texture named name; false when that failed.
bool lay_image(GLuint name, const std::vector<uint8_t>& rgba) {
    ReadBackCalls& gl = read_back.gl;
    while (gl.get_error() != GL_NO_ERROR) {
    }
    gl.bind_texture(GL_TEXTURE_2D, name);
    gl.pixel_store(GL_UNPACK_ALIGNMENT, 4);
    gl.pixel_store(GL_UNPACK_ROW_LENGTH, 0);
    gl.tex_sub_image(GL_TEXTURE_2D, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
    gl.bind_texture(GL_TEXTURE_2D, 0);
    return gl.get_error() == GL_NO_ERROR;
}

// The reading thread: its own context and framebuffers, then every job in order.
void reader_run(Reader* r) {
    pthread_setname_np(pthread_self(), "frame-reader");
    GLuint fbs[BUFFERS] = {};
    bool ok = r->bind_api(r->egl_api) && r->make_current(r->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                                                         static_cast<EGLContext>(r->context));
    for (int i = 0; i < BUFFERS && ok; ++i) ok = (fbs[i] = reading_framebuffer(r->textures[i])) != 0;
    std::unique_lock<std::mutex> hold(r->lock);
    r->start = ok ? Reader::RUNNING : Reader::FAILED;
    r->changed.notify_all();
    while (ok) {
        r->changed.wait(hold, [r] { return r->stopping || !r->jobs.empty(); });
        if (r->jobs.empty()) break;
        const FrameInFlight f = r->jobs.front();
        r->jobs.pop_front();
        const bool dropping = r->dropping;
        hold.unlock();
        // Rebinding the texture to the framebuffer is what shows this context the other's drawing.
        const bool read = !dropping && wait_finished(f.done);
        if (read) {
            hold.lock();
            r->state[f.buffer] = BUFFER_READING;
            r->changed.notify_all();
            hold.unlock();
            read_back.gl.bind_framebuffer(GL_READ_FRAMEBUFFER, fbs[f.buffer]);
            read_back.gl.framebuffer_texture_2d(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                                r->textures[f.buffer], 0);
            read_frame(fbs[f.buffer], r->pixels[f.buffer].data());
        } else if (dropping && f.done) {
            read_back.gl.delete_sync(f.done);
        }
        const bool laid = read && f.pixels && lay_image(r->textures[f.buffer], *f.pixels);
        hold.lock();
        r->laid[f.buffer] = laid ? f.lay : LaidImage();
        r->state[f.buffer] = read ? BUFFER_READ : BUFFER_UNREADABLE;
        r->changed.notify_all();
    }
    hold.unlock();
    for (GLuint fb : fbs)
        if (fb) read_back.gl.delete_framebuffers(1, &fb);
    r->make_current(r->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    r->release_thread();
}

// Starts the reading thread with a second context; null when there is none to be had. The
// renderer's context must be EGL's, so that the thread can make the second one current itself.
Reader* reader_start() {
    auto current_display =
        reinterpret_cast<PFNEGLGETCURRENTDISPLAYPROC>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto current_context =
        reinterpret_cast<PFNEGLGETCURRENTCONTEXTPROC>(SDL_GL_GetProcAddress("eglGetCurrentContext"));
    auto query_api = reinterpret_cast<PFNEGLQUERYAPIPROC>(SDL_GL_GetProcAddress("eglQueryAPI"));
    auto* r = new Reader;
    r->bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(SDL_GL_GetProcAddress("eglBindAPI"));
    r->make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(SDL_GL_GetProcAddress("eglMakeCurrent"));
    r->release_thread = reinterpret_cast<PFNEGLRELEASETHREADPROC>(SDL_GL_GetProcAddress("eglReleaseThread"));
    if (!current_display || !current_context || !query_api || !r->bind_api || !r->make_current ||
        !r->release_thread || current_context() != static_cast<EGLContext>(SDL_GL_GetCurrentContext())) {
        delete r;
        return nullptr;
    }
    r->egl_display = current_display();
    r->egl_api = query_api();
    for (int i = 0; i < BUFFERS; ++i) {
        r->textures[i] = texture_name(read_back.buffers[i]);
        r->pixels[i].resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    }
    SDL_GLContext own = SDL_GL_GetCurrentContext();
    int shared = 0;
    SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &shared);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    r->context = SDL_GL_CreateContext(display.window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared);
    SDL_GL_MakeCurrent(display.window, own);
    if (r->context) {  // current nowhere now: the thread makes it its own
        r->thread = std::thread(reader_run, r);
        std::unique_lock<std::mutex> hold(r->lock);
        r->changed.wait(hold, [r] { return r->start != Reader::STARTING; });
        if (r->start == Reader::RUNNING) return r;
        hold.unlock();
        r->thread.join();
        SDL_GL_DeleteContext(r->context);
    }
    delete r;
    return nullptr;
}

// Ends the reading thread once it read what it was given, or at once when dropping; the kept
// frames it did not hand over are reported lost.
void reader_stop(Reader* r, bool dropping) {
    display_release_clear();
    display.hold_clears = false;
    display.laid = LaidImage();
    {
        std::lock_guard<std::mutex> hold(r->lock);
        r->stopping = true;
        r->dropping = dropping;
    }
    r->changed.notify_all();
    r->thread.join();
    SDL_GL_DeleteContext(r->context);
    for (const FrameInFlight& f : r->order) headless.sink(nullptr, f.number, headless.sink_user);
    delete r;
}

// Waits until the thread has begun reading the frame in a buffer (its drawing is finished), or
// until it has read it.
void reader_wait(Reader* r, int buffer, bool read) {
    std::unique_lock<std::mutex> hold(r->lock);
    r->changed.wait(hold, [r, buffer, read] {
        return r->state[buffer] != BUFFER_QUEUED && !(read && r->state[buffer] == BUFFER_READING);
    });
}

// Hands the sink the kept frames read so far, in order.
void reader_deliver(Reader* r) {
    std::unique_lock<std::mutex> hold(r->lock);
    while (!r->order.empty() && r->state[r->order.front().buffer] >= BUFFER_READ) {
        const FrameInFlight f = r->order.front();
        r->order.pop_front();
        const bool read = r->state[f.buffer] == BUFFER_READ;
        hold.unlock();
        headless.sink(read ? r->pixels[f.buffer].data() : nullptr, f.number, headless.sink_user);
        hold.lock();
        r->state[f.buffer] = BUFFER_FREE;
    }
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
    read_back.buffers[0] = display.back_buffer;
    bool made = true;
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(display.renderer, &r, &g, &b, &a);
    for (int i = 1; i < BUFFERS && made; ++i) {
        SDL_Texture* spare = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGB888,
                                               SDL_TEXTUREACCESS_TARGET, SCREEN_WIDTH, SCREEN_HEIGHT);
        made = spare != nullptr;
        if (!made) break;
        read_back.buffers[i] = spare;
        SDL_SetTextureBlendMode(spare, SDL_BLENDMODE_NONE);
        // Black to begin with, as the display's own buffer is.
        SDL_SetRenderTarget(display.renderer, spare);
        SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
        SDL_RenderClear(display.renderer);
    }
    SDL_SetRenderDrawColor(display.renderer, r, g, b, a);
    SDL_SetRenderTarget(display.renderer, display.back_buffer);
    for (int i = 0; i < BUFFERS && made; ++i)
        made = (read_back.framebuffers[i] = reading_framebuffer(texture_name(read_back.buffers[i]))) != 0;
    read_back.drawing = 0;
    read_back.usable = made;
    if (!read_back.usable) {
        for (int i = 0; i < BUFFERS; ++i) {
            if (read_back.framebuffers[i]) read_back.gl.delete_framebuffers(1, &read_back.framebuffers[i]);
            if (i > 0 && read_back.buffers[i]) SDL_DestroyTexture(read_back.buffers[i]);
        }
        return;
    }
    // The second context costs some 20 MB. Frames kept further apart than the fences of the
    // frames nobody keeps gain next to nothing from it: the turn waits for those fences anyway.
    if (headless.sink_every < UNKEPT_FENCE_EVERY) read_back.reader = reader_start();
    display.hold_clears = read_back.reader != nullptr;
}

// Forgets the buffers but the one drawn into: the display goes on with it, or has already
// destroyed it and made a new one.
void read_back_release() {
    read_back.gl.delete_framebuffers(BUFFERS, read_back.framebuffers);
    for (int i = 0; i < BUFFERS; ++i)
        if (i != read_back.drawing) SDL_DestroyTexture(read_back.buffers[i]);
}

// Waits until the oldest frame in flight is finished; a kept one is read from its buffer, which
// nothing draws into until then, and handed to the sink.
void complete_oldest() {
    FrameInFlight f = read_back.in_flight.front();
    read_back.in_flight.pop_front();
    const bool ok = wait_finished(f.done);
    if (f.buffer < 0) return;
    headless.frame.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    if (ok) read_frame(read_back.framebuffers[f.buffer], headless.frame.data());
    headless.sink(ok ? headless.frame.data() : nullptr, f.number, headless.sink_user);
}

// Hands the renderer this frame's drawing, moves drawing to the next buffer after a kept frame,
// then finishes the frames before it: the renderer draws one frame while the caller prepares the
// next, and its queued work stays a few frames deep whatever the interval between kept frames.
void queue_frame(bool kept, long number) {
    SDL_RenderFlush(display.renderer);
    Reader* reader = read_back.reader;
    FrameInFlight f;
    if (kept) {
        f.buffer = read_back.drawing;
        f.number = number;
        const int next = (read_back.drawing + 1) % BUFFERS;
        // Changing the target hands this frame to the rasteriser: a read that begins later would
        // wait for it, so the frame before must be being read by then. The next buffer's frame
        // has been read and handed over: it can be drawn into, and its pixels hold this frame.
        if (reader) {
            reader_wait(reader, next, true);
            {
                std::lock_guard<std::mutex> hold(reader->lock);
                display.laid = reader->laid[next];
            }
            reader_deliver(reader);
            reader_wait(reader, (next + 1) % BUFFERS, false);
        }
        read_back.drawing = next;
        display.back_buffer = read_back.buffers[read_back.drawing];
        SDL_SetRenderTarget(display.renderer, display.back_buffer);
    } else if (++read_back.unfenced < UNKEPT_FENCE_EVERY) {
        return;
    }
    read_back.unfenced = 0;
    f.done = read_back.gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    read_back.gl.flush();
    if (reader && kept) {
        f.lay = display.covering;
        if (f.lay.number >= 0) {
            if (read_back.lay.number != f.lay.number || read_back.lay.version != f.lay.version) {
                const size_t bytes = static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4;
                read_back.lay_pixels =
                    std::make_shared<const std::vector<uint8_t>>(f.lay.rgba, f.lay.rgba + bytes);
                read_back.lay = f.lay;
            }
            f.pixels = read_back.lay_pixels;
        }
        {
            std::lock_guard<std::mutex> hold(reader->lock);
            reader->state[f.buffer] = BUFFER_QUEUED;
            reader->jobs.push_back(f);
        }
        reader->order.push_back(f);
        reader->changed.notify_all();
        return;
    }
    read_back.in_flight.push_back(f);
    while (read_back.in_flight.size() > 1) complete_oldest();
}

// Forgets the queued read-back, releasing the buffers first where the renderer still has them;
// frames still in flight are reported lost.
void read_back_drop(bool release) {
    if (read_back.reader) reader_stop(read_back.reader, true);
    if (release) read_back_release();
    for (const FrameInFlight& f : read_back.in_flight)
        if (f.buffer >= 0) headless.sink(nullptr, f.number, headless.sink_user);
    read_back = ReadBack{};
}

void headless_frame_shown() {
    if (!headless.sink) return;
    display.laid = LaidImage();  // the buffer holds this frame now, unless drawing moves on
    const bool kept = headless.shown++ % headless.sink_every == 0;
    const long number = (headless.shown - 1) / headless.sink_every + 1;
    if (read_back.tried && read_back.renderer != display.renderer) {
        read_back_drop(false);  // the renderer went, and its buffers with it
    } else if (read_back.usable && display.back_buffer != read_back.buffers[read_back.drawing]) {
        // The display remade its back buffer (the renderer lost its targets): start afresh.
        read_back_drop(true);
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
        read_back_drop(false);
        return;
    }
    // The frame drawn last may still be queued behind frames nobody keeps.
    SDL_RenderFlush(display.renderer);
    FrameInFlight last;
    last.done = read_back.gl.fence_sync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    read_back.in_flight.push_back(last);
    while (!read_back.in_flight.empty()) complete_oldest();
    if (Reader* reader = read_back.reader) {
        for (int i = 0; i < BUFFERS; ++i) reader_wait(reader, i, true);
        reader_deliver(reader);
        reader_stop(reader, false);
    }
    read_back_release();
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
