#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace base {

// What a program that runs another of the project's programs needs: finding
// it, starting it so that it stops when asked and never outlives its
// parent, and passing the stop signals on.

// A regular file this process may run.
bool isRunnableProgram(const std::string& path);

// The first runnable `name` in the folders of PATH (an empty entry is the
// current folder), made absolute; empty when there is none.
std::string programOnPath(const std::string& name);

// This program's own file (/proc/self/exe); empty when it cannot be told.
std::string runningProgram();

// A program named on the command line: looked up on PATH when the name has
// no "/", else taken as a path. Empty when it is no program that may run.
std::string namedProgram(const std::string& named);

// `name` in the folder of `this_program`, else on PATH; empty when neither.
// `beside` is set to where it was looked for first, for the message.
std::string programBeside(const std::string& this_program, const std::string& name, std::string& beside);

// This process's environment without a display (DISPLAY, WAYLAND_DISPLAY),
// so that no child opens a window and waits for a key.
std::vector<std::string> headlessEnvironment();

// The words as execve takes them, ending in a null pointer; they point
// into `words`, which must outlive them.
std::vector<char*> wordPointers(std::vector<std::string>& words);

// For a child between fork and exec: a process group of its own (so that
// a stop signal reaches it once, from its parent), ended by SIGTERM should
// the parent `parent` die, and the stop signals and SIGPIPE back to their
// defaults, none blocked. A child whose parent is already gone ends here.
void becomeStoppableChild(pid_t parent);

// Runs `command` (its first word a path) headless in `folder`, its standard
// output and error those of this program, to its end; a stop request this
// program takes (base/stop_signals.h) is passed on to it. Returns its exit
// status, 128 + the signal's number when a signal ended it, and -1 when it
// could not be started (errno tells why).
int runPassingThrough(const std::vector<std::string>& command, const std::string& folder);

} // namespace base
