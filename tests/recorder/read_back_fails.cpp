// Preloaded into a recorder run: the display never gives a frame back, as a lost renderer would.
// Without the renderer's own calls the frames are read back through SDL, which then fails.
extern "C" void* SDL_GL_GetProcAddress(const char*) { return nullptr; }
extern "C" int SDL_RenderReadPixels(void*, const void*, unsigned, void*, int) { return -1; }
