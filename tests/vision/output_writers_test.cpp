// The stages' writers of output files by the obstacles every writer meets
// (tests/support/write_obstacles.h): the result file of WriteTagsStage and a
// stage's trace file.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "../support/stage_fixture.h"
#include "../support/write_obstacles.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "vision/trace_file.h"
#include "vision/write_tags_stage.h"

namespace fs = boost::filesystem;

namespace {

// What a stage's writer says of a file it cannot write, past the file's
// name; the whole message when it names no file.
std::string reasonIn(const std::string& message, const fs::path& file)
{
    const std::string prefix = "cannot write \"" + file.string() + "\": ";
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

// A stage's writer: refusals at its building are setting errors of its own
// stage and key, and a failed write is a line on standard output and a
// failed output, till a write goes through.
class StageWriter : public testutil::OutputWriter {
public:
    StageWriter(std::string stage, std::string key) : stage(std::move(stage)), key(std::move(key))
    {
        pipeline::resetOutputStatus();
    }
    ~StageWriter() override { pipeline::resetOutputStatus(); }

    std::string open(const fs::path& path) override
    {
        file = path;
        try {
            make(path);
            return "";
        } catch (const pipeline::UnusableSettingError& error) {
            EXPECT_EQ(error.stage(), stage);
            EXPECT_EQ(error.key(), key);
            return reasonIn(error.what(), path);
        }
    }

    std::string write() override
    {
        testing::internal::CaptureStdout();
        writeStep();
        const std::string printed = testing::internal::GetCapturedStdout();
        std::string reason;
        if (!printed.empty()) {
            EXPECT_EQ(printed.rfind("Error: ", 0), 0u) << printed;
            EXPECT_EQ(printed.back(), '\n') << printed;
            reason = reasonIn(printed.substr(7, printed.size() - 8), file);
        }
        EXPECT_EQ(pipeline::failedOutputs(),
                  reason.empty() ? std::vector<std::string>{} : std::vector<std::string>{file.string()});
        return reason;
    }

protected:
    virtual void make(const fs::path& path) = 0;
    virtual void writeStep() = 0;

    fs::path file;
    std::size_t steps = 0;

private:
    std::string stage;
    std::string key;
};

// Each step a keyframe with a longer list of tags.
class TagsWriter : public StageWriter {
public:
    TagsWriter() : StageWriter("WriteTagsStage", "filename") {}

    std::string whole() const override { return steps ? vision::tagsCsv(tags) : ""; }

private:
    void make(const fs::path& path) override
    {
        tags_stage = testutil::makeStage<vision::WriteTagsStage>(
            "WriteTagsStage", R"({"WriteTagsStage": {"input_tags": "classes", "filename": ")" +
                                  path.string() + R"(", "input_keyframe": "cut"}})");
    }
    void writeStep() override
    {
        for (std::size_t more = steps ? 50 : 1; more > 0; --more) {
            vision::Tag tag;
            tag.keyframe = 10 * (tags.size() + 1);
            tag.class_id = tags.size() % 3;
            tags.push_back(tag);
        }
        ++steps;
        tray->put("classes", std::make_shared<vision::TagList>(tags));
        tray->put("cut", true);
        EXPECT_TRUE(tags_stage->execute(tray));
        pipeline::awaitOutputWrites(); // the write runs on a thread of its own
    }

    std::shared_ptr<vision::WriteTagsStage> tags_stage;
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();
    vision::TagList tags;
};

// Each step one row, the first short and the others long.
class TraceWriter : public StageWriter {
public:
    TraceWriter() : StageWriter("SomeStage", "trace_file") {}

    std::string whole() const override { return steps ? "A,B\n" + rows : ""; }

private:
    void make(const fs::path& path) override
    {
        trace = std::make_unique<vision::TraceFile>("SomeStage", "trace_file", path.string(), "A,B");
    }
    void writeStep() override
    {
        const std::string row = steps ? std::to_string(steps) + "," + std::string(300, 'x') : "0,first";
        ++steps;
        rows += row + "\n";
        trace->addRow(row);
    }

    std::unique_ptr<vision::TraceFile> trace;
    std::string rows;
};

std::vector<testutil::WriterMaker> stageWriters()
{
    return {
        {"WriteTagsStage", [] { return std::make_unique<TagsWriter>(); }},
        {"TraceFile", [] { return std::make_unique<TraceWriter>(); }},
    };
}

} // namespace

namespace testutil {

TEST_P(WriteObstacleTest, MeetsTheObstacle)
{
    const auto writer = GetParam().writer.make();
    meetObstacle(*writer, GetParam().obstacle, folder);
}

INSTANTIATE_TEST_SUITE_P(StageWriters, WriteObstacleTest, testing::ValuesIn(writeCases(stageWriters())),
                         writeCaseName);

} // namespace testutil

// Where the system would only say that there is no such file, a stage says
// what is wrong with its setting.
TEST(StageWriters, AnEmptyFileNameIsRefusedAsSuch)
{
    for (const auto& writer : stageWriters())
        EXPECT_EQ(writer.make()->open(""), "the file name is empty") << writer.name;
}
