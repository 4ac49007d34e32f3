// The few SDL names that the layer's device-free files (picture decoding, the stream mixer, the
// clock and random source) mention, for the browser build, which has no SDL. Nothing here opens a
// device: the audio device never opens (the mixer runs in its manual mode, fed by the page), and
// BMP data is not decoded (the intro's pictures are TIFF).
#pragma once

#include <cstdint>

using Uint8 = uint8_t;
using Uint32 = uint32_t;
using SDL_AudioDeviceID = uint32_t;

// Named by the layer's shared header only through pointers, references and plain records.
struct SDL_Rect {
    int x, y, w, h;
};
union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
enum SDL_Scancode : int { SDL_SCANCODE_UNKNOWN = 0 };

// Audio: the device is never there.
constexpr Uint32 SDL_INIT_AUDIO = 0x10;
constexpr uint16_t AUDIO_S16SYS = 0x8010;
using SDL_AudioCallback = void (*)(void*, Uint8*, int);
struct SDL_AudioSpec {
    int freq;
    uint16_t format;
    Uint8 channels;
    Uint8 silence;
    uint16_t samples;
    uint16_t padding;
    Uint32 size;
    SDL_AudioCallback callback;
    void* userdata;
};
inline int SDL_InitSubSystem(Uint32) { return -1; }
inline void SDL_QuitSubSystem(Uint32) {}
inline SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) {
    return 0;
}
inline void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
inline void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}

// BMP decoding: every file is refused.
constexpr Uint32 SDL_PIXELFORMAT_RGBA32 = 0x16762004;
struct SDL_RWops;
struct SDL_Surface {
    int w, h, pitch;
    void* pixels;
};
inline SDL_RWops* SDL_RWFromConstMem(const void*, int) { return nullptr; }
inline SDL_Surface* SDL_LoadBMP_RW(SDL_RWops*, int) { return nullptr; }
inline SDL_Surface* SDL_ConvertSurfaceFormat(SDL_Surface*, Uint32, Uint32) { return nullptr; }
inline void SDL_FreeSurface(SDL_Surface*) {}
inline int SDL_LockSurface(SDL_Surface*) { return -1; }
inline void SDL_UnlockSurface(SDL_Surface*) {}
