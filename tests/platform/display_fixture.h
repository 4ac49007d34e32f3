// An open headless display for the platform tests, with picture fixtures written as BMP files.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

// A picture given as 0x00RRGGBB pixels, row by row from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> xrgb;
    uint32_t& at(int x, int y) { return xrgb[static_cast<size_t>(y) * width + x]; }
};

inline Pixels make_pixels(int w, int h, uint32_t fill = 0) {
    return Pixels{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, fill)};
}

// The picture files of this test process, in a folder of its own (the display's cases run twice,
// side by side, once drawn straight to the window), removed when the process ends.
inline const std::string& scratch_dir() {
    struct Folder {
        std::string path;
        Folder() {
            std::string t = (std::filesystem::temp_directory_path() / "zt_display_XXXXXX").string();
            path = mkdtemp(t.data()) ? t + "/" : testing::TempDir();
        }
        ~Folder() {
            std::error_code e;
            if (path != testing::TempDir()) std::filesystem::remove_all(path, e);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the picture as a 24-bit BMP into the test's temporary folder and returns the path.
inline std::string write_bmp(const std::string& name, const Pixels& p) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 24, SDL_PIXELFORMAT_RGB24);
    EXPECT_NE(s, nullptr);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.xrgb[static_cast<size_t>(y) * p.width + x];
            row[x * 3 + 0] = (c >> 16) & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = c & 0xFF;
        }
    }
    const std::string path = scratch_dir() + "zt_" + name + ".bmp";
    EXPECT_EQ(SDL_SaveBMP(s, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    return path;
}

// The clear_frame colour (red in bits 0-7) that gives the back-buffer pixel 0x00RRGGBB.
inline uint32_t clear_colour_of(uint32_t xrgb) {
    return ((xrgb >> 16) & 0xFF) | (xrgb & 0xFF00) | ((xrgb & 0xFF) << 16);
}

class DisplayTest : public testing::Test {
   protected:
    void SetUp() override {
        // The headless window's surface can take a frame drawn straight into it.
        display.first_window_side = 800;
        setup_platform();
        ASSERT_TRUE(init_mouse());
        ASSERT_TRUE(init_sprites()) << SDL_GetError();
        ASSERT_TRUE(init_keyboard());
        ASSERT_TRUE(init_quads());
        enable_tiff_decoding();
        ASSERT_TRUE(open_display(800, 600, 32, "Zorva Telik"));
        frame = make_pixels(800, 600);
        // The same cases again with every frame drawn straight into the window (ctest runs them
        // with ZT_TEST_DRAW_DIRECT set).
        if (std::getenv("ZT_TEST_DRAW_DIRECT")) {
            ASSERT_TRUE(make_output_exact());
        }
    }
    // Makes the window's output exactly 800 x 600 (the headless screen is larger), so that the
    // frame after the next present is drawn straight into the window. True once it is.
    static bool make_output_exact() {
        SDL_SetWindowFullscreen(display.window, 0);
        SDL_SetWindowSize(display.window, 800, 600);
        return present_frame() && display.direct;
    }
    void TearDown() override {
        release_mouse();
        release_keyboard();
        close_display();
        free_quads();
        free_images();
    }
    // Reads the frame drawn so far into frame.
    void read_back() { ASSERT_TRUE(read_back_buffer(frame.xrgb.data())) << SDL_GetError(); }
    // Pushes an event for the next present_frame.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void push_window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(display.window);
        push(e);
    }
    // Makes sprite n with its quad from the picture.
    static void load_sprite_from(int n, const Pixels& p, const std::string& name) {
        ASSERT_TRUE(load_sprite(n, write_bmp(name, p).c_str(), SPRITE_TEXTURE_MODE));
        ASSERT_TRUE(create_quad(n, n));
    }
    Pixels frame;
};
