// orvane-batch on this machine: each input runs the real orvane in a folder
// of its own, the summary follows the inputs, a rerun runs only what did
// not complete, and a batch stopped or killed part-way resumes to the same
// files as one left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sched.h>

#include "batch_runs.h"
#include "usage_checks.h"

namespace fs = boost::filesystem;

namespace {

// Adjacent literals join into one line of text. HelpVersionAndRejectedLines hands it to both its
// help and its rejection checks, so a change to the program's usage line has to be made here too.
const std::string batch_usage =
    "Usage: orvane-batch --pipeline <pipeline.xml> --settings <settings.json> --output <folder> "
    "[--jobs <count>] <input>... | --list <file>";

// Read once, while the test program initialises its globals, and compared byte for byte with each
// run of the whole clip.
const std::string stored_result = e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv");

// The sample clip as a video, as its frames, as fewer frames in a folder of
// the same name, and a file that is no video.
// Its cases take their time: each runs whole batches of the sample clip
// through the real programs, and the stored result they compare with is the
// whole clip's, so a shorter input would not show the same thing. Some 6 s
// in the plain build on two CPUs; under ThreadSanitizer, where every orvane
// run takes some 10 s on its one CPU, up to 40 s.
class BatchTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every case starts with a fresh folder and
    // no batch in it. The members already hold their paths here; this puts the files behind them.
    void SetUp() override
    {
        // The parent folder has to come first, as creating a symlink does not create it.
        fs::create_directories(dir.file("clips"));
        fs::create_symlink(ORVANE_EXAMPLES "/data/Megamind.avi", video);
        e2e::linkSampleFrames(frames, 0);
        // The second argument is a count of frames, with 0 for the whole clip: the summaries show
        // 270 frames for the folder above and 30 for this one.
        e2e::linkSampleFrames(few_frames, 30);
        dir.write("broken.avi", "no video at all");
    }

    // The example's files come first and the inputs last. Callers append further options to the
    // end, and ARerunRunsOnlyWhatDidNotComplete replaces the settings file by its index, so keep
    // this order.
    std::vector<std::string> batchOf(const std::vector<std::string>& inputs) const
    {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output});
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return arguments;
    }

    // Takes the folder's name in the batch, not the input's path: a second input called Megamind
    // is found under "Megamind-2". Callers also pass a path inside such a folder.
    std::string folder(const std::string& name) const { return output + "/" + name; }
    std::string result(const std::string& name) const
    {
        return e2e::readFile(folder(name) + "/feature-classes.csv");
    }

    // Has to stay the first member: members are initialised in the order of their declaration, and
    // the paths below call dir.file().
    e2e::TempDir dir;
    const std::string video = dir.file("clips/Megamind.avi");
    const std::string frames = dir.file("frames/Megamind");
    const std::string few_frames = dir.file("few/Megamind");
    // SetUp writes this file under the same relative name; the two have to agree.
    const std::string broken = dir.file("broken.avi");
    const std::string output = dir.file("out");
};

} // namespace

TEST_F(BatchTest, EachInputRunsInItsOwnFolderAndTheSummaryFollowsTheInputs)
{
    const auto run = e2e::runBatch(batchOf({video, frames, few_frames, broken}));
    // One input failed; the others completed all the same.
    EXPECT_EQ(run.status, 3) << run.out;

    // The 30 frames hold no keyframe, so that run completes with 0 keyframes and 0 classes. The
    // failed run has its exit code but leaves the three counts blank.
    EXPECT_EQ(e2e::summaryWithoutSeconds(output),
              (std::vector<std::string>{video + ",completed,0,270,4,3", frames + ",completed,0,270,4,3",
                                        few_frames + ",completed,0,30,0,0", broken + ",failed,2,,,"}));
    // A folder is named after the last part of the input's path, extension included, so the video
    // and the frames folder do not clash while the two frames folders do.
    const std::vector<std::string> folders{"Megamind.avi", "Megamind", "Megamind-2", "broken.avi"};
    const auto rows = e2e::summaryRows(output);
    ASSERT_EQ(rows.size(), folders.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Asserted before the fields are indexed, as reading past the end of a vector is
        // undefined. The last two of the eight are the seconds and the folder.
        ASSERT_EQ(rows[k].size(), 8u);
        // std::stod throws on an empty field, so the failed input's row must hold a time as well.
        EXPECT_GT(std::stod(rows[k][6]), 0.0) << rows[k][0];
        EXPECT_EQ(rows[k][7], folders[k]) << "each row names its input's folder";
    }

    // Two inputs named Megamind: the second in order gets the second folder.
    EXPECT_EQ(result("Megamind.avi"), stored_result);
    EXPECT_EQ(result("Megamind"), stored_result);
    // A missing file and an empty one would read alike through result(), so its absence is checked
    // directly.
    EXPECT_FALSE(fs::exists(folder("Megamind-2/feature-classes.csv"))) << "a run without keyframes";
    EXPECT_EQ(e2e::statusField(folder("Megamind-2"), "status"), "completed");

    EXPECT_EQ(e2e::statusField(folder("broken.avi"), "status"), "failed");
    EXPECT_EQ(e2e::statusField(folder("broken.avi"), "exit code"), "2");
    EXPECT_EQ(e2e::readFile(folder("broken.avi") + "/run.log"),
              "Error: input \"" + broken + "\" is neither a folder nor a readable video\n");
    EXPECT_NE(run.out.find("failed " + broken + " (status 2): Error: input"), std::string::npos) << run.out;
    // Each run's messages went to its log, none to the batch's output.
    EXPECT_EQ(e2e::lines(e2e::readFile(folder("Megamind.avi") + "/run.log")).back().rfind("fps: ", 0), 0u);
    EXPECT_EQ(run.out.find("fps: "), std::string::npos) << run.out;

    // --status tells the same, from the folder alone.
    const auto status = e2e::runBatch({"--output", output, "--status"});
    EXPECT_EQ(status.status, 0) << status.out;
    // Compared whole, with the seconds: --status has to repeat the recorded times, not measure
    // anew.
    EXPECT_EQ(status.out, e2e::readFile(output + "/summary.csv"));
}

TEST_F(BatchTest, ARerunRunsOnlyWhatDidNotComplete)
{
    // Frames 61 to 160 hold two of the clip's cuts.
    const std::string middle = dir.file("middle");
    // Takes 100 frames after skipping 60, which gives 61 to 160.
    e2e::linkSampleFrames(middle, 100, 60);
    // The blank line must not count as an input: the messages below speak of 4, three from this
    // list and the broken one.
    const std::string list = dir.write("inputs.txt", video + "\n\n" + middle + "\n" + few_frames + "\n");
    auto arguments = batchOf({broken});
    arguments.insert(arguments.end(), {"--list", list});
    ASSERT_EQ(e2e::runBatch(arguments).status, 3);
    // There is no stored result for this part of the clip, so a plain orvane run of the same
    // frames supplies the expected one.
    EXPECT_EQ(result("middle"), e2e::plainResult(middle));

    // A run killed before it could record its end leaves no status file;
    // a result deleted since leaves a record without its file.
    fs::remove(folder("Megamind.avi/status"));
    // Plants a wrong result that only a real rerun replaces; were the input skipped, the
    // comparison with the stored result would fail. The temporary stream closes at the end of the
    // statement, so the text is on disk before the next batch starts.
    std::ofstream(folder("Megamind.avi/feature-classes.csv")) << "Keyframe,Class\n99,0\n";
    fs::remove(folder("middle/feature-classes.csv"));
    // The folder Megamind belongs to few_frames here, the only input of that name in this batch.
    // An unchanged time after the rerun shows that its record was not written again.
    const long long untouched = e2e::modifiedNs(folder("Megamind/status"));
    const auto status = e2e::runBatch({"--output", output, "--status"});
    EXPECT_EQ(e2e::lines(status.out)[1], video + ",unfinished,,,,,,Megamind.avi") << status.out;
    EXPECT_EQ(e2e::lines(status.out)[2].rfind(middle + ",result missing,0,100,", 0), 0u) << status.out;

    const auto rerun = e2e::runBatch(arguments);
    EXPECT_EQ(rerun.status, 3) << rerun.out;
    // Only few_frames counts as completed: the video lost its record, the middle frames lost their
    // result and the broken input failed.
    EXPECT_NE(rerun.out.find("1 of 4 inputs completed earlier and are skipped"), std::string::npos)
        << rerun.out;
    for (const auto& ran : {"completed " + video + ":", "completed " + middle + ":",
                            "failed " + broken + " (status 2)"})
        EXPECT_NE(rerun.out.find(ran), std::string::npos) << ran << "\n" << rerun.out;
    // Reports of a run put a space before the input's path, as in "completed <path>:", so this
    // finds any such report of the skipped input.
    EXPECT_EQ(rerun.out.find(" " + few_frames), std::string::npos) << rerun.out;
    EXPECT_EQ(e2e::modifiedNs(folder("Megamind/status")), untouched);
    EXPECT_EQ(result("Megamind.avi"), stored_result);
    EXPECT_EQ(result("middle"), e2e::plainResult(middle));

    // Only the failed input is left to run.
    EXPECT_NE(e2e::runBatch(arguments).out.find("3 of 4 inputs completed earlier"), std::string::npos);

    // Other settings are another batch: nothing of it completed yet.
    const std::string settings = dir.write(
        "settings.json", "// the same keys\n" + e2e::readFile(ORVANE_EXAMPLES "/feature-classes.json"));
    auto changed = arguments;
    // Index 3 is the settings file within what exampleFiles() returns, which batchOf puts at the
    // front.
    changed[3] = settings;
    const auto other = e2e::runBatch(changed);
    EXPECT_EQ(other.out.find("completed earlier"), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("Running 4 inputs"), std::string::npos) << other.out;
}

TEST_F(BatchTest, ABatchKilledPartWayIsNotTakenForDone)
{
    e2e::RunOptions options;
    // SIGKILL cannot be caught, so the batch gets no chance to record anything about its run.
    options.signal_number = SIGKILL;
    options.signal_when = [&] { return fs::exists(folder("Megamind/feature-classes.csv")); };
    const auto killed = e2e::runBatch(batchOf({frames}), options);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out;

    // Its run outlived it only to stop in order, with no record of an end.
    const std::string log = folder("Megamind/run.log");
    // The run is a process of its own and may still be stopping when runBatch returns. Its last
    // message is awaited first, as a missing status file proves nothing while the run could still
    // write one.
    EXPECT_TRUE(e2e::waitFor(
        [&] { return e2e::readFile(log).find("Error: Run interrupted by SIGTERM") != std::string::npos; }, 30))
        << e2e::readFile(log);
    EXPECT_FALSE(fs::exists(folder("Megamind/status")));
    const auto status = e2e::runBatch({"--output", output, "--status"});
    EXPECT_EQ(e2e::lines(status.out).at(1), frames + ",unfinished,,,,,,Megamind") << status.out;

    // The folder still holds the result file that triggered the kill. Without a status record it
    // does not count, and the input runs again in full.
    const auto rerun = e2e::runBatch(batchOf({frames}));
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_EQ(result("Megamind"), stored_result);
}

TEST_F(BatchTest, InputsRunOneByOneWithTaskMakeTheSameBatch)
{
    // As a Kubernetes Indexed Job or GNU parallel would start them, in any order.
    const std::string list = dir.write("inputs.txt", video + "\n" + few_frames + "\n" + broken + "\n");
    // Each call is a separate orvane-batch process that shares only the output folder and the list
    // with the others. Places count from 0 in the order of the list.
    auto task = [&](int place) {
        auto arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", output, "--list", list, "--task", std::to_string(place)});
        return e2e::runBatch(arguments);
    };
    // With --task the exit status is that of the one run, 2 for the broken input, not the 3 with
    // which a whole batch reports a failure.
    EXPECT_EQ(task(2).status, 2);
    EXPECT_EQ(task(0).status, 0);
    const auto status = e2e::runBatch({"--output", output, "--status"});
    // The folder is settled by the place in the list before the input has run, so tasks started in
    // any order agree on the names.
    EXPECT_EQ(e2e::lines(status.out).at(2), few_frames + ",not started,,,,,,Megamind") << status.out;
    EXPECT_EQ(task(1).status, 0);

    // The output is not needed; the call comes before summary.csv is read so that the summary
    // takes in the last task.
    e2e::runBatch({"--output", output, "--status"});
    EXPECT_EQ(e2e::summaryWithoutSeconds(output),
              (std::vector<std::string>{video + ",completed,0,270,4,3", few_frames + ",completed,0,30,0,0",
                                        broken + ",failed,2,,,"}));
    EXPECT_EQ(result("Megamind.avi"), stored_result);
    const auto done = task(0);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, "completed earlier " + video + ": nothing to run\n");
}

// Adds the signal as a parameter to the fixture; each test below runs once for each value in the
// instantiation.
class BatchInterruption : public BatchTest, public testing::WithParamInterface<int> {};

TEST_P(BatchInterruption, StopsItsRunsInOrderAndARerunCompletesThem)
{
    const int signal_number = GetParam();
    const std::string name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
    // Shares its last path part with frames, so its run goes to Megamind-2.
    const std::string again = dir.file("again/Megamind");
    e2e::linkSampleFrames(again, 0);
    // Two runs of the same length at once; the video waits for a free place.
    auto arguments = batchOf({frames, again, video});
    arguments.insert(arguments.end(), {"--jobs", "2"});

    // The summary shows the runs as they go; the signal comes once both
    // show there and one has written a result.
    const std::vector<std::string> both_running{
        "Input,Status,Exit Code,Frames,Keyframes,Classes,Seconds,Folder", frames + ",running,,,,,,Megamind",
        again + ",running,,,,,,Megamind-2", video + ",not started,,,,,,Megamind.avi"};
    bool seen_running = false;
    e2e::RunOptions options;
    options.signal_number = signal_number;
    options.signal_when = [&] {
        // Latched, because the summary need not still read like this when the first result
        // appears: the two conditions may be met at different polls.
        seen_running = seen_running || e2e::lines(e2e::readFile(output + "/summary.csv")) == both_running;
        return seen_running && (fs::exists(folder("Megamind/feature-classes.csv")) ||
                                fs::exists(folder("Megamind-2/feature-classes.csv")));
    };
    const auto stopped = e2e::runBatch(arguments, options);
    EXPECT_TRUE(seen_running);
    // 0 here means that the batch ended by itself. It reports the signal through its exit status
    // instead: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_EQ(stopped.signal, 0) << stopped.out;
    EXPECT_EQ(stopped.status, 128 + signal_number) << stopped.out;

    const auto rows = e2e::summaryRows(output);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(rows[k][0]);
        EXPECT_EQ(rows[k][1], "interrupted");
        EXPECT_EQ(rows[k][2], std::to_string(128 + signal_number));
        const auto last = e2e::lines(e2e::readFile(folder(k == 0 ? "Megamind" : "Megamind-2") + "/run.log")).back();
        EXPECT_EQ(last, "Error: Run interrupted by " + name + " after " + rows[k][3] + " frames");
        // Fewer than the clip's 270 frames shows that the run was cut short, even if its result
        // file was already there.
        EXPECT_LT(std::stoi(rows[k][3]), 270);
    }
    EXPECT_EQ(rows[2][1], "not started");
    EXPECT_FALSE(fs::exists(folder("Megamind.avi")));

    // The same arguments without the options, so no signal is sent this time.
    const auto resumed = e2e::runBatch(arguments);
    EXPECT_EQ(resumed.status, 0) << resumed.out;
    for (const auto& name_of_folder : {"Megamind", "Megamind-2", "Megamind.avi"})
        EXPECT_EQ(result(name_of_folder), stored_result) << name_of_folder;
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterruption, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             // Test names have to be unique. A third signal would also be called
                             // SIGTERM here and in the test's own `name`, so both need extending
                             // with the list of values.
                             return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(BatchJobs, AtMostTheJobsRunAtOnceEachWithItsShareOfTheCpus)
{
    // Counts the CPUs this process may use, which can be fewer than the machine has; child
    // processes inherit the same mask.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    const int cpu_count = CPU_COUNT(&cpus);
    // 0: as many as the batch chooses, one a CPU.
    for (const int jobs : {1, 3, 0}) {
        // With five inputs, 2 CPUs give 2 jobs and 8 CPUs give 5.
        const int expected_jobs = jobs ? jobs : std::min(5, cpu_count);
        SCOPED_TRACE(jobs);
        e2e::TempDir dir;
        // Stands in for orvane: notes how many runs go on at once and what
        // each was given, then takes a while.
        const std::string seen = dir.file("seen");
        // Each run marks itself before it counts, so a lone run notes 1. The sleep makes runs
        // overlap, and the mark goes last. `$$` stands outside the single quotes so that the shell
        // puts in its process number. `${DISPLAY-none}` gives "none" only for an unset variable,
        // not for an empty one.
        const std::string stand_in = dir.write(
            "orvane", "#!/bin/sh\n"
                      "touch '" + seen + "/running.'$$\n"
                      "ls '" + seen + "' | grep -c '^running' >> '" + seen + "/counts'\n"
                      "echo \"$OPENCV_FOR_THREADS_NUM ${DISPLAY-none} ${WAYLAND_DISPLAY-none} $PWD\" >> '" +
                          seen + "/given'\n"
                      "sleep 0.5\n"
                      "rm '" + seen + "/running.'$$\n");
        fs::permissions(stand_in, fs::owner_all);
        // The script writes its marks and notes here and does not create the folder itself.
        fs::create_directories(seen);
        std::vector<std::string> arguments = e2e::exampleFiles();
        arguments.insert(arguments.end(), {"--output", dir.file("out"), "--orvane", stand_in});
        if (jobs)
            arguments.insert(arguments.end(), {"--jobs", std::to_string(jobs)});
        for (const char* input : {"a", "b", "c", "d", "e"}) {
            fs::create_directories(dir.file(input));
            arguments.push_back(dir.file(input));
        }
        e2e::RunOptions options;
        // Both displays are set so that "none" in the notes shows the batch removed them for its
        // runs.
        options.environment = {{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", "wayland-9"},
                               {"SLURM_CPUS_PER_TASK", ""}};
        const auto run = e2e::runBatch(arguments, options);
        EXPECT_EQ(run.status, 0) << run.out;

        std::vector<int> counts;
        for (const auto& line : e2e::lines(e2e::readFile(seen + "/counts")))
            counts.push_back(std::stoi(line));
        ASSERT_EQ(counts.size(), 5u);
        // The peak has to equal the number of jobs, so a batch that leaves places unused fails as
        // well as one that starts too many.
        EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), expected_jobs);

        auto given = e2e::lines(e2e::readFile(seen + "/given"));
        // Runs end in no fixed order. The lines differ only in the folder at their end, so sorting
        // puts them in the order a to e.
        std::sort(given.begin(), given.end());
        // Whole CPUs for each job, but at least one: 8 CPUs and 3 jobs give 2 threads, 2 CPUs and
        // 3 jobs give 1.
        const std::string threads = std::to_string(std::max(1, cpu_count / expected_jobs));
        ASSERT_EQ(given.size(), 5u);
        for (std::size_t k = 0; k < given.size(); ++k)
            EXPECT_EQ(given[k], threads + " none none " + dir.file("out/" + std::string(1, char('a' + k))));
    }
}

TEST(BatchCommandLine, HelpVersionAndRejectedLines)
{
    for (const char* asking : {"--help", "-h"})
        e2e::expectHelp(e2e::runProgram(ORVANE_BATCH_BINARY, {asking}), batch_usage,
                        {"<input>...", "-p, --pipeline", "-s, --settings", "--set", "-o, --output", "-l, --list",
                         "-j, --jobs", "--orvane", "--status", "--slurm", "--partition", "--time",
                         "--max-running", "--no-wait", "--task", "-h, --help", "--version"});
    e2e::expectVersion(e2e::runProgram(ORVANE_BATCH_BINARY, {"--version"}), "orvane-batch");

    const std::vector<std::string> files = e2e::exampleFiles();
    // Puts the example's pipeline and settings in front, so that a case fails for the one thing it
    // names and not for a missing option.
    auto with = [&](std::vector<std::string> more) {
        auto arguments = files;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {with({"clip.avi"}), "missing option --output"},
        {{"--output", "out", "clip.avi"}, "missing option --pipeline"},
        {with({"--output", "out"}), "no input: name inputs or give --list <file>"},
        {with({"--output", "out", "--jobs", "0", "clip.avi"}),
         "--jobs must be a whole number of at least 1, not \"0\""},
        {with({"--output", "out", "--jobs", "two", "clip.avi"}),
         "--jobs must be a whole number of at least 1, not \"two\""},
        {with({"--output", "out", "--partition", "short", "clip.avi"}), "option --partition goes with --slurm"},
        {with({"--output", "out", "--no-wait", "clip.avi"}), "option --no-wait goes with --slurm"},
        {with({"--output", "out", "--slurm", "--jobs", "2", "clip.avi"}),
         "options --slurm and --jobs exclude each other"},
        {{"--output", "out", "--status", "clip.avi"}, "option --status takes no <input>"},
        {with({"--output", "out", "--status"}), "options --status and --pipeline exclude each other"},
        {with({"--output", "out", "--task", "-1", "clip.avi"}),
         "--task must be a whole number of at least 0, not \"-1\""},
        {with({"--output", "out", "--bogus", "clip.avi"}), "unknown option --bogus"},
    };
    for (const auto& [arguments, problem] : cases)
        e2e::expectRejected(e2e::runProgram(ORVANE_BATCH_BINARY, arguments), batch_usage, problem);
}

TEST(BatchCommandLine, ABatchThatCannotStartSaysWhyAndRunsNothing)
{
    e2e::TempDir dir;
    const std::string video = ORVANE_EXAMPLES "/data/Megamind.avi";
    // An absolute result path would lead every input to the same file, so the batch has to refuse
    // these settings before it runs anything.
    const std::string absolute_result = dir.write(
        "absolute.json", "{\"WriteTagsStage\": {\"input_tags\": \"tags\", \"filename\": \"" +
                             dir.file("all.csv") + "\", \"input_keyframe\": \"keyframe\"}}");
    const std::string pipeline = ORVANE_EXAMPLES "/feature-classes.xml";
    const std::string settings = ORVANE_EXAMPLES "/feature-classes.json";
    const std::string out = dir.file("out");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-p", dir.file("none.xml"), "-s", settings, "-o", out, video},
         "Error: cannot open pipeline file \"" + dir.file("none.xml") + "\": No such file or directory"},
        {{"-p", pipeline, "-s", absolute_result, "-o", out, video},
         "Error: settings file \"" + absolute_result + "\": member \"WriteTagsStage\", key \"filename\": \"" +
             dir.file("all.csv") + "\" must be a name inside the run's folder, or every input would write the same file"},
        {{"-p", pipeline, "-s", settings, "-o", out, "--list", dir.file("none.txt")},
         "Error: cannot read the list \"" + dir.file("none.txt") + "\""},
        {{"-p", pipeline, "-s", settings, "-o", out, "--list", dir.write("empty.txt", "\n\n")},
         "Error: the list \"" + dir.file("empty.txt") + "\" names no input"},
        {{"-p", pipeline, "-s", settings, "-o", out, "--orvane", dir.file("none"), video},
         "Error: --orvane \"" + dir.file("none") + "\" is no program that may be run"},
        {{"-p", pipeline, "-s", settings, "-o", out, "--task", "1", video},
         "Error: --task 1: no such input; the batch has 1, numbered from 0"},
        {{"-o", dir.file("nothing"), "--status"}, "Error: \"" + dir.file("nothing") + "\" holds no batch of orvane-batch"},
    };
    for (const auto& [arguments, line] : cases) {
        const auto run = e2e::runProgram(ORVANE_BATCH_BINARY, arguments);
        EXPECT_EQ(run.status, 2) << line;
        // The whole output is this one line: unlike a rejected command line, these errors come
        // without the usage text.
        EXPECT_EQ(run.out, line + "\n");
    }
    EXPECT_FALSE(fs::exists(dir.file("out/Megamind.avi")));

    // Without Slurm's commands nothing is submitted, and nothing runs here instead.
    e2e::RunOptions without_slurm;
    // A PATH with only an empty folder on it makes sbatch impossible to find, even on a machine
    // that has Slurm.
    fs::create_directories(dir.file("empty"));
    without_slurm.environment = {{"PATH", dir.file("empty")}};
    const auto unsubmitted = e2e::runBatch({"-p", pipeline, "-s", settings, "-o", out, "--slurm", video},
                                           without_slurm);
    EXPECT_EQ(unsubmitted.status, 2);
    EXPECT_EQ(unsubmitted.out, "Error: cannot run sbatch: is Slurm's sbatch on PATH?\n");
    EXPECT_FALSE(fs::exists(dir.file("out/Megamind.avi")));
}
