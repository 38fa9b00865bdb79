/*
 * Runs one program through fork and exec, collects what it prints through a pipe and returns that
 * with its exit status.
 */
#include "batch/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace batch {

ProgramOutput runToEnd(const std::vector<std::string>& command)
{
    ProgramOutput output;
    int pipe_ends[2];
    // Close-on-exec drops the pipe's own descriptors in the program; the copies dup2 puts on 1 and
    // 2 stay open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return output;
    // execvp wants writable strings; argv points into this copy, which must not change before the
    // exec.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // An ignored SIGPIPE would be inherited through exec.
        std::signal(SIGPIPE, SIG_DFL);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(pipe_ends[1], 1);
        ::dup2(pipe_ends[1], 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        ::close(pipe_ends[0]);
        return output;
    }
    char chunk[4096];
    // Reads to the end before waiting: a program that fills the pipe would otherwise block and
    // never exit.
    for (;;) {
        const ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk);
        if (got > 0)
            output.out.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipe_ends[0]);
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status))
        output.status = WEXITSTATUS(wait_status);
    return output;
}

} // namespace batch
