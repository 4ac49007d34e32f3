// Signals and leftovers of a recording: what an interrupted or failed run removes.
//
// cleanup_start installs handlers for SIGINT, SIGTERM and SIGHUP that only set a flag, and ignores
// SIGPIPE and SIGXFSZ so that writing to a closed pipe, or past the file size limit, is an
// ordinary write error. The turn loop polls cleanup_interrupted() once a turn and winds down; so
// does any wait for the video's encoder. Every function may be called from any thread.
//
// Each output a run registers is removed when the run ends (cleanup_finish, cleanup_fail) unless
// cleanup_keep was called once it was whole; only a regular file is removed: a device such as
// /dev/null or a symlink is left alone.
#pragma once

#include <string>

void cleanup_start();
// True once SIGINT, SIGTERM or SIGHUP arrived; cleanup_signal() tells which (0 before).
bool cleanup_interrupted();
int cleanup_signal();

// An output this run writes, removed at the end unless kept. Register it once the run has opened
// (emptied) it, so that a failure before then leaves an older file of that name alone.
void cleanup_output(const std::string& path);
// The output is complete and valid: it stays.
void cleanup_keep(const std::string& path);
// The end of a run that went well or was interrupted: removes the outputs not kept.
// After an interruption the process then ends by the same signal, so the caller sees a non-zero
// status; otherwise it returns.
void cleanup_finish();
// The end of a failed run: prints "zorva-telik-record: message", removes every output not
// kept, and exits with status 2 (without running destructors, so threads still running
// do not matter).
[[noreturn]] void cleanup_fail(const std::string& message);
