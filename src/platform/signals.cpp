// Interrupt, termination and hang-up: the intro ends as on Escape, releasing what it holds.
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/platform_internal.h"

PlatformSignals platform_signals;

namespace {

void on_ending_signal(int number) {
    // A second request, or one while a start-up box waits for its OK, ends the process at once:
    // nothing of the desktop is held then, and the user has asked twice.
    if (platform_signals.ending != 0 || platform_signals.message_up != 0) _exit(128 + number);
    platform_signals.ending = number;
}

}  // namespace

void signals_install() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

int ending_signal() { return platform_signals.ending; }
