/*
 * Checks how stop signals are judged, counted and answered, and what happens to registered
 * temporaries when one ends the program. The first test calls the judging function directly; the
 * others raise real signals in a forked child, because handlers are process-wide and a second
 * request may kill the process. A child reports through its exit status or the signal that ended
 * it, while files on disk carry the rest of the evidence back to the parent. Where timing matters,
 * the child installs the hand-moved clock before it raises anything.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "base/file_set.h"
#include "base/stop_signals.h"
#include "base/temporary_files.h"

namespace fs = boost::filesystem;

namespace {

constexpr long long ms = 1000000LL;

struct SignalCase {
    const char* what;
    int requests_so_far;
    long long last_request_ns;
    long long now_ns;
    base::StopVerdict verdict;
};

// The clock the forked children below run by, moved on by hand.
std::atomic<long long> fake_now{0};
// Handed to the code under test as its time source. It does nothing but an atomic load, so it
// stays fit for use from a signal handler where the atomic is lock-free.
long long fakeClock() noexcept
{
    return fake_now.load();
}

// Runs `body` in a child process, whose signal handlers and clock are its
// own, and returns how it ended.
template <typename Body>
int inChild(Body body)
{
    const pid_t child = ::fork();
    // The fork copies memory, so the child's changes to the clock or to registrations never reach
    // the parent. A gtest failure recorded here would be lost as well, which is why the bodies
    // answer with distinct exit codes.
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    // This is the raw wait status, not an exit code: callers must test WIFSIGNALED or WIFEXITED
    // before they read the signal or the code out of it.
    return wait_status;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(StopSignals, ARepeatWithinASecondOfTheLastRequestIsTheSameRequest)
{
    // The window includes its end: 2000 - 1000 = 1000 ms is still a repeat, 1001 ms is not. In the
    // first row the count of 0 decides, whatever the times say.
    const SignalCase cases[] = {
        {"the first of all", 0, 0, 5000 * ms, base::StopVerdict::first_request},
        {"20 ms later, as timeout's group kill", 1, 1000 * ms, 1020 * ms, base::StopVerdict::repeat},
        {"exactly a second later", 1, 1000 * ms, 2000 * ms, base::StopVerdict::repeat},
        {"just over a second later", 1, 1000 * ms, 2001 * ms, base::StopVerdict::later_request},
        {"long after a second request", 2, 1000 * ms, 9000 * ms, base::StopVerdict::later_request},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::judgeStopSignal(c.requests_so_far, c.last_request_ns, c.now_ns), c.verdict) << c.what;
}

TEST(StopSignals, ALaterRequestEndsTheProgramButRemovesItsTemporariesFirst)
{
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-stop-%%%%%%");
    const fs::path made = folder / "made";
    const fs::path temporary = made / ".clip.mp4.abcdef";
    const fs::path kept = folder / "kept.txt";
    fs::create_directories(made);
    std::ofstream(temporary.string()) << "half a clip";
    std::ofstream(kept.string()) << "not ours";

    const int ended = inChild([&] {
        base::useStopClock(fakeClock);
        fake_now = 10000 * ms;
        base::watchStopSignals();
        // These destructors never run, since the child ends by a signal or by _exit. If the file
        // and folder are gone afterwards, the signal's own path removed them.
        const base::RegisteredTemporary folder_made(made.string(), base::RegisteredTemporary::Kind::folder);
        const base::RegisteredTemporary file(temporary.string());
        std::raise(SIGTERM);
        if (base::stopRequests() != 1 || base::stopSignal() != SIGTERM)
            ::_exit(10);
        // 20 ms falls inside the window, so the count must stay at 1 and the temporary must still
        // be there.
        fake_now += 20 * ms;
        std::raise(SIGTERM);
        if (base::stopRequests() != 1 || !fs::exists(temporary))
            ::_exit(11);
        // The clock now stands 1520 ms after the first signal and 1500 ms after the repeat, so
        // this is a later request whichever of the two it is measured from.
        fake_now += 1500 * ms;
        std::raise(SIGINT);
        ::_exit(12); // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(ended)) << "exit status " << WEXITSTATUS(ended);
    // The program dies of the signal that ended it, SIGINT, not of the SIGTERM that came first.
    EXPECT_EQ(WTERMSIG(ended), SIGINT);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(made)) << "a folder the program made and left empty goes too";
    EXPECT_TRUE(fs::exists(kept));
    fs::remove_all(folder);
}

TEST(StopSignals, AProgramThatCountsLaterRequestsLivesOnAndForgottenFilesStay)
{
    const fs::path file = fs::temp_directory_path() / fs::unique_path("orvane-stop-%%%%%%.csv");
    std::ofstream(file.string()) << "renamed into place";
    const int ended = inChild([&] {
        base::useStopClock(fakeClock);
        fake_now = 0;
        base::watchStopSignals(base::LaterStopRequest::is_counted);
        base::RegisteredTemporary renamed(file.string());
        // From here the file must outlive the child, as one already renamed to its final name
        // would.
        renamed.forget();
        std::raise(SIGINT);
        // One millisecond past the window, so the SIGTERM counts as request 2. The clock does not
        // move before the check, hence 0 ms since that request.
        fake_now += 1001 * ms;
        std::raise(SIGTERM);
        if (base::stopRequests() != 2 || base::stopSignal() != SIGTERM ||
            base::millisecondsSinceStopRequest() != 0)
            ::_exit(10);
        // A repeat moves neither the count nor the time of the request: still 2 requests, and 300
        // ms measured from the second.
        fake_now += 300 * ms;
        std::raise(SIGTERM);
        ::_exit(base::stopRequests() == 2 && base::millisecondsSinceStopRequest() == 300 ? 0 : 11);
    });
    ASSERT_TRUE(WIFEXITED(ended));
    EXPECT_EQ(WEXITSTATUS(ended), 0);
    EXPECT_TRUE(fs::exists(file)) << "a forgotten temporary is no longer the program's to remove";
    fs::remove(file);
}

TEST(StopSignals, AStopRequestThrowsOnlyOnceAsked)
{
    const int ended = inChild([] {
        base::watchStopSignals();
        try {
            base::throwIfStopRequested();
        } catch (const base::StopRequested&) {
            ::_exit(10);
        }
        // raise returns after the handler has run, so the next check already sees the request. One
        // signal is enough here, so no fake clock is needed.
        std::raise(SIGINT);
        try {
            base::throwIfStopRequested();
        } catch (const base::StopRequested& stopped) {
            ::_exit(stopped.signal_number == SIGINT &&
                            std::string(stopped.what()) == "stopped by SIGINT; nothing was written"
                        ? 0
                        : 11);
        }
        ::_exit(12);
    });
    ASSERT_TRUE(WIFEXITED(ended));
    EXPECT_EQ(WEXITSTATUS(ended), 0);
}

TEST(StopSignals, TheTemporariesOfASetGoWithAProgramEndedAtOnce)
{
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-stop-%%%%%%");
    fs::create_directories(folder);
    std::ofstream((folder / "scene-001.mp4").string()) << "earlier";
    const int ended = inChild([&] {
        base::useStopClock(fakeClock);
        fake_now = 0;
        base::watchStopSignals();
        base::FileSet set;
        // The set is never completed, so "new" must not have replaced "earlier" when the program
        // ends.
        set.write((folder / "scene-001.mp4").string(), "new");
        std::ofstream(set.stage((folder / "scene-002.mp4").string())) << "half";
        std::raise(SIGTERM);
        fake_now += 2000 * ms;
        std::raise(SIGTERM);
        ::_exit(12); // not reached: the second signal came after the window
    });
    ASSERT_TRUE(WIFSIGNALED(ended)) << "exit status " << WEXITSTATUS(ended);
    // Listing the whole folder catches a leftover temporary under any name, not just the two names
    // written.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"scene-001.mp4"});
    EXPECT_EQ(contentOf(folder / "scene-001.mp4"), "earlier");
    fs::remove_all(folder);
}
