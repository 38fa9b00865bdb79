#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

namespace e2e {

// Whether this build runs under a sanitizer, several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
constexpr bool sanitized_build = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool sanitized_build = false;
#endif

struct RunResult {
    int status = -1;     // exit status, or -1 when killed by a signal or the time-out
    int signal = 0;      // the signal that ended it, if any
    bool timed_out = false;
    std::string out;     // standard output
    std::string err;     // standard error
    std::vector<long> rss_samples_kib; // with sample_memory: its resident memory as it ran
    long ms_after_signal = -1; // from the signal to the child's end; -1 when none was sent
};

struct RunOptions {
    std::string working_directory;   // empty: the test's own
    bool keep_display = false;       // otherwise DISPLAY and WAYLAND_DISPLAY are unset
    // Set in the child after that, so a variable here wins over keep_display.
    std::map<std::string, std::string> environment;
    int timeout_seconds = 300;
    std::string program;             // empty: the orvane binary
    bool stderr_terminal = false;    // standard error is a pseudo-terminal
    // With stderr_terminal: standard output goes to the same terminal, and
    // `err` holds what the screen was sent, both streams as they interleaved.
    bool stdout_terminal_too = false;
    // Send `signal_number` this long after the child has begun to catch it.
    int signal_after_ms = 0;
    int signal_number = 0;
    // When not 0, the signal is sent again this long after the first time.
    int repeat_signal_after_ms = 0;
    // When set, the signal waits until this also returns true; it is asked
    // every few milliseconds while the child runs.
    std::function<bool()> signal_when;
    // Root reads any file whatever its rights; this makes the child give up
    // that power (see fileRightsHonoured) so that a file whose rights were
    // taken away is unreadable to it as to anyone else.
    bool honour_file_rights = false;
    // Samples the child's resident memory every few milliseconds.
    bool sample_memory = false;
};

RunResult runOrvane(const std::vector<std::string>& arguments, const RunOptions& options = {});

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return root; }
    std::string file(const std::string& name) const { return (root / name).string(); }
    // Writes `content` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    boost::filesystem::path root;
};

std::string readFile(const std::string& path);

// Whether a run with honour_file_rights is refused a file whose rights were
// all taken away. False where the tests run as root without the power to
// give up root's file access, as in some containers.
bool fileRightsHonoured();

// The full path of a program found on PATH, or an empty string.
std::string findProgram(const std::string& name);

// The sample clip's frame files, in order.
std::vector<std::string> sampleFrames();

// A folder holding links to the first `count` sample frames (all when 0).
void linkSampleFrames(const boost::filesystem::path& folder, std::size_t count,
                      std::size_t first = 0);

// A folder holding `count` links that run through the sample frames again
// and again, named frame_000001.png and on, as a longer clip would be.
void linkLoopedSampleFrames(const boost::filesystem::path& folder, std::size_t count);

std::vector<std::string> lines(const std::string& text);

} // namespace e2e
