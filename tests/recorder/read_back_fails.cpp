// Preloaded into a recorder run: the display never gives a frame back, as a lost renderer would.
extern "C" int SDL_RenderReadPixels(void*, const void*, unsigned, void*, int) { return -1; }
