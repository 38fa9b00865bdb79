// orvane-batch --slurm on a real cluster of one node: the job array asks
// for what the command line said, each task runs its input as a local
// batch would, and resubmitting, requeueing or killing tasks leaves the
// same files as a batch left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "batch_runs.h"
#include "local_slurm.h"

namespace fs = boost::filesystem;

namespace {

const std::string stored_result = e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv");

// Its cases take their time: each runs whole batches of the sample clip on a
// cluster of one node, waiting on Slurm's own scheduling (which polls) and
// comparing with the whole clip's stored result. Some 15 s in the plain
// build on two CPUs; under ThreadSanitizer, where every orvane run takes some
// 10 s on its one CPU, up to 50 s.
class SlurmBatch : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = e2e::LocalSlurm::missing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        slurm = std::make_unique<e2e::LocalSlurm>();
        ASSERT_TRUE(slurm->up()) << slurm->problem();
        fs::create_directories(dir.file("clips"));
        fs::create_symlink(ORVANE_EXAMPLES "/data/Megamind.avi", video);
        e2e::linkSampleFrames(frames, 0);
        dir.write("broken.avi", "no video at all");
    }

    e2e::RunResult batch(const std::vector<std::string>& more, const std::string& output) const
    {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output});
        arguments.insert(arguments.end(), more.begin(), more.end());
        e2e::RunOptions options;
        options.environment = slurm->environment();
        options.working_directory = dir.path().string();
        return e2e::runBatch(arguments, options);
    }

    std::vector<std::string> slurmBatch(const std::vector<std::string>& inputs) const
    {
        std::vector<std::string> arguments{"--slurm", "--partition", slurm->partition(), "--time", "5",
                                           "--max-running", "2"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return arguments;
    }

    // The job array a batch submitted, from what it said.
    static std::string jobOf(const e2e::RunResult& run)
    {
        std::smatch match;
        if (!std::regex_search(run.out, match, std::regex("Submitted job array ([0-9]+)")))
            return "";
        return match[1];
    }

    std::string jobRecord(const std::string& job) const
    {
        return slurm->command({"scontrol", "show", "job", job}).out;
    }

    std::string result(const std::string& output, const std::string& name) const
    {
        return e2e::readFile(output + "/" + name + "/feature-classes.csv");
    }

    std::unique_ptr<e2e::LocalSlurm> slurm;
    e2e::TempDir dir;
    const std::string video = dir.file("clips/Megamind.avi");
    const std::string frames = dir.file("frames/Megamind");
    const std::string broken = dir.file("broken.avi");
    const std::string output = dir.file("out");
};

// The process of the array task running the input at `place` of the batch
// in `output`, or 0.
pid_t taskProcess(const std::string& output, int place)
{
    for (fs::directory_iterator it("/proc"), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string words = e2e::readFile(it->path().string() + "/cmdline");
        for (auto& c : words)
            c = c == '\0' ? ' ' : c;
        if (words.find("--task " + std::to_string(place) + " ") != std::string::npos &&
            words.find("--output " + output + " ") != std::string::npos)
            return std::stoi(name);
    }
    return 0;
}

} // namespace

TEST_F(SlurmBatch, TasksRunAsTheLocalBatchDoesAndAResubmissionRunsOnlyWhatIsLeft)
{
    const auto run = batch(slurmBatch({video, frames, "broken.avi"}), output);
    EXPECT_EQ(run.status, 3) << run.out;
    const std::string job = jobOf(run);
    ASSERT_FALSE(job.empty()) << run.out;

    // One task an input, as many as --max-running at once, each asking for
    // a run's share of the CPUs, in the partition and time asked for, and
    // requeued should its node go.
    const std::string record = jobRecord(job);
    for (const std::string task : {"ArrayTaskId=0 ", "ArrayTaskId=1 ", "ArrayTaskId=2 "})
        EXPECT_NE(record.find(task), std::string::npos) << record;
    for (const char* asked : {"ArrayTaskThrottle=2", "Partition=orvane", "TimeLimit=00:05:00", "Requeue=1",
                              "CPUs/Task=1"})
        EXPECT_NE(record.find(asked), std::string::npos) << asked << "\n" << record;

    EXPECT_EQ(result(output, "Megamind.avi"), stored_result);
    EXPECT_EQ(result(output, "Megamind"), stored_result);
    EXPECT_EQ(e2e::readFile(output + "/broken.avi/run.log"),
              "Error: input \"" + broken + "\" is neither a folder nor a readable video\n");

    // The same batch here records the same: the tasks run the local code.
    const std::string local = dir.file("local");
    EXPECT_EQ(batch({video, frames, "broken.avi"}, local).status, 3);
    EXPECT_EQ(e2e::summaryWithoutSeconds(output), e2e::summaryWithoutSeconds(local));
    EXPECT_EQ(e2e::summaryWithoutSeconds(output),
              (std::vector<std::string>{video + ",completed,0,270,4,3", frames + ",completed,0,270,4,3",
                                        "broken.avi,failed,2,,,"}));
    for (const char* name : {"Megamind.avi", "Megamind", "broken.avi"})
        for (const char* field : {"status", "exit code", "frames", "keyframes", "classes", "fingerprint",
                                  "result digest"})
            EXPECT_EQ(e2e::statusField(output + "/" + name, field), e2e::statusField(local + "/" + name, field))
                << name << ", " << field;

    const auto status = e2e::runBatch({"--output", output, "--status"});
    EXPECT_EQ(status.status, 0) << status.out;
    EXPECT_EQ(status.out, e2e::readFile(output + "/summary.csv"));

    // Without the broken input, nothing is left to run.
    const long long video_status = e2e::modifiedNs(output + "/Megamind.avi/status");
    const auto nothing = batch(slurmBatch({video, frames}), output);
    EXPECT_EQ(nothing.status, 0) << nothing.out;
    EXPECT_NE(nothing.out.find("Nothing to submit: every input completed earlier"), std::string::npos)
        << nothing.out;
    EXPECT_TRUE(jobOf(nothing).empty()) << nothing.out;

    // A deleted result is the one input run again.
    fs::remove(output + "/Megamind/feature-classes.csv");
    const auto again = batch(slurmBatch({video, frames}), output);
    EXPECT_EQ(again.status, 0) << again.out;
    const std::string again_job = jobOf(again);
    ASSERT_FALSE(again_job.empty()) << again.out;
    const std::string again_record = jobRecord(again_job);
    EXPECT_NE(again_record.find("ArrayTaskId=1 "), std::string::npos) << again_record;
    EXPECT_EQ(again_record.find("ArrayTaskId=0 "), std::string::npos) << again_record;
    EXPECT_EQ(result(output, "Megamind"), stored_result);
    EXPECT_EQ(e2e::modifiedNs(output + "/Megamind.avi/status"), video_status);
}

TEST_F(SlurmBatch, AKilledTaskRunsAgainAndARequeuedOneChangesNothing)
{
    const auto submitted = batch({"--slurm", "--no-wait", video, frames}, output);
    ASSERT_EQ(submitted.status, 0) << submitted.out;
    const std::string job = jobOf(submitted);
    ASSERT_FALSE(job.empty()) << submitted.out;
    EXPECT_NE(submitted.out.find("--status shows how it goes"), std::string::npos) << submitted.out;

    // The frames' task dies with its node, as it were, part-way through:
    // its run is held still first, so that it cannot end before.
    pid_t task = 0, run = 0;
    ASSERT_TRUE(e2e::waitFor(
        [&] { return (task = taskProcess(output, 1)) != 0 && (run = e2e::orvaneRunningIn(output + "/Megamind")) != 0; }, 120));
    ASSERT_EQ(::kill(run, SIGSTOP), 0);
    const auto in_flight = e2e::lines(e2e::runBatch({"--output", output, "--status"}).out);
    ASSERT_EQ(in_flight.size(), 3u);
    EXPECT_EQ(in_flight[2], frames + ",running,,,,,,Megamind");
    // Stopped and left without its parent, the run gets SIGHUP and dies too.
    ASSERT_EQ(::kill(task, SIGKILL), 0);
    ASSERT_TRUE(slurm->awaitJob(job, 120));

    const auto after_kill = e2e::lines(e2e::runBatch({"--output", output, "--status"}).out);
    ASSERT_EQ(after_kill.size(), 3u);
    EXPECT_EQ(after_kill[1].rfind(video + ",completed,0,270,4,3,", 0), 0u) << after_kill[1];
    // Killed before it recorded an end: no record, however far it got.
    EXPECT_EQ(after_kill[2], frames + ",unfinished,,,,,,Megamind");

    const long long video_status = e2e::modifiedNs(output + "/Megamind.avi/status");
    const auto resumed = batch(slurmBatch({video, frames}), output);
    EXPECT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_EQ(result(output, "Megamind"), stored_result);
    EXPECT_EQ(e2e::modifiedNs(output + "/Megamind.avi/status"), video_status);

    // Slurm's own retry of a task that completed finds it done.
    const std::string resumed_job = jobOf(resumed);
    ASSERT_FALSE(resumed_job.empty()) << resumed.out;
    const long long frames_status = e2e::modifiedNs(output + "/Megamind/status");
    // slurmd refuses to start a job on a credential made in the same second
    // as it revoked the job's last one ("Job credential revoked"), and the
    // task then fails without running; its last run has ended by now.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto requeued = slurm->command({"scontrol", "requeue", resumed_job + "_1"});
    ASSERT_EQ(requeued.status, 0) << requeued.out;
    // Slurm holds a requeued job back for a while; it is let go at once,
    // again until it runs, as the first word may come before the task is
    // back in the queue. The queue can also look empty for that moment, so
    // the second run's end is told by the log it writes.
    const std::string task_log = output + "/.orvane-batch/slurm/" + resumed_job + "_1.log";
    const std::string nothing_to_run = "completed earlier " + frames + ": nothing to run\n";
    e2e::waitFor([&] {
        if (e2e::readFile(task_log) == nothing_to_run)
            return true;
        slurm->command({"scontrol", "update", "JobId=" + resumed_job + "_1", "StartTime=now"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return false;
    }, 120);
    ASSERT_TRUE(slurm->awaitJob(resumed_job, 120));
    EXPECT_EQ(e2e::readFile(task_log), nothing_to_run);
    EXPECT_EQ(e2e::modifiedNs(output + "/Megamind/status"), frames_status);
    EXPECT_EQ(result(output, "Megamind"), stored_result);
}

TEST_F(SlurmBatch, AStopWhileWaitingCancelsTheArrayAndARerunCompletesIt)
{
    const std::string again = dir.file("again/Megamind");
    e2e::linkSampleFrames(again, 0);
    auto arguments = e2e::exampleFiles();
    arguments.insert(arguments.end(), {"--output", output, "--slurm", "--max-running", "1", frames, again});
    e2e::RunOptions options;
    options.environment = slurm->environment();
    options.signal_number = SIGINT;
    options.signal_when = [&] { return fs::exists(output + "/Megamind/feature-classes.csv"); };
    const auto stopped = e2e::runBatch(arguments, options);
    EXPECT_EQ(stopped.status, 130) << stopped.out;
    EXPECT_NE(stopped.out.find("Cancelling job " + jobOf(stopped) + "\n"), std::string::npos) << stopped.out;

    // Slurm's SIGTERM stopped the running task in order; the pending one never ran.
    const auto rows = e2e::summaryRows(output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "interrupted") << stopped.out;
    EXPECT_EQ(rows[0][2], "143");
    EXPECT_EQ(e2e::lines(e2e::readFile(output + "/Megamind/run.log")).back(),
              "Error: Run interrupted by SIGTERM after " + rows[0][3] + " frames");
    EXPECT_EQ(rows[1][1], "not started");

    options.signal_number = 0;
    const auto resumed = e2e::runBatch(arguments, options);
    EXPECT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_EQ(result(output, "Megamind"), stored_result);
    EXPECT_EQ(result(output, "Megamind-2"), stored_result);
}
