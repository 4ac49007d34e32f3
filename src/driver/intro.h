// The program's life: start-up, the frame loop, shut-down and the pictures every effect uses.
#pragma once

// The driver's own state: how the frame loop ended.
struct Intro {
    bool display_lost;  // present_frame gave up on a lost display: the loop ended, the user was told
};

extern Intro intro;

// The whole program: start_intro, frame_loop if it succeeded, end_intro; exit code 0 after
// Escape, 1 after a failed start-up or a lost display, 128 + n when signal n ended it.
[[noreturn]] void run_intro();
// The start-up sequence. False after a fatal message box, true when the frame loop is to run.
bool start_intro();
// One turn after another until Escape is held at the end of a turn.
void frame_loop();
// One turn of the frame loop; returns true when the exit test found Escape held or an ending
// signal received, or at once, after a message, when the display was lost for good.
bool frame_turn();
// Releases every service and resource; safe after a failure at any point of start-up.
void end_intro();

// Loads every sprite with its quad, the quad filtering and the backdrop image.
void load_assets();
// Copies the backdrop over the whole back buffer.
void draw_backdrop();
