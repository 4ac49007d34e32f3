// Preloaded into a recorder run: the renderer's context cannot be shared, so kept frames are read
// on the run's own thread and nothing is laid into a buffer ahead of its frame.
extern "C" void* SDL_GL_CreateContext(void*) { return nullptr; }
