// orvane-scenes images: a few frames of each scene as image files.
#include "scenes/commands.h"

#include <memory>
#include <optional>

#include <opencv2/imgcodecs.hpp>

#include "base/counted.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "command_line/option_values.h"
#include "formats/result_csv.h"
#include "scenes/file_name_template.h"
#include "command_line/frame_time.h"
#include "scenes/frame_span.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/scene_frames.h"
#include "scenes/scene_plan.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

// One image to be written. `frame` counts from 1, and `path` already has the output folder in
// front. Their order in the vector carries meaning, because decoded frames are matched to them by
// position.
struct WantedImage {
    std::size_t frame;
    std::string path;
};

// Encodes in memory and only stages the bytes, so a frame that will not encode throws before
// anything is committed. The empty image is tested first because imencode would answer it with an
// OpenCV exception, not with an OutputProblem naming the path.
void stageImage(base::FileSet& staged, const WantedImage& wanted, const cv::Mat& image,
                const std::string& format)
{
    std::vector<unsigned char> bytes;
    if (image.empty() || !cv::imencode("." + format, image, bytes))
        throw base::OutputProblem("cannot encode image \"" + wanted.path + "\"");
    staged.write(wanted.path, std::string(bytes.begin(), bytes.end()));
}

struct ImageOptions {
    std::size_t count = 3;
    std::string format;
    std::optional<FileNameTemplate> names;
    base::FrameRange range;
};

ImageOptions askedOptions(const command_line::CommandLineWords& words)
{
    ImageOptions asked;
    asked.count = static_cast<std::size_t>(command_line::wholeOption(words, "count", 1, 999).value_or(3));
    asked.format = command_line::choiceOption(words, "format", {"png", "jpg"}, "png", {{"jpeg", "jpg"}});
    // The count must be read before this: the check holds `asked` by reference and judges the
    // template against asked.count.
    asked.names =
        filenameOption(words, [&](const FileNameTemplate& t) { checkImageTemplate(t, asked.count); });
    asked.range = command_line::frameRangeOption(words);
    return asked;
}

} // namespace

void checkImagesOptions(const command_line::CommandLineWords& words)
{
    // The values are dropped; the call is made for what it throws. runImages reads the same
    // options again through the same function, so both judge them alike.
    askedOptions(words);
}

void runImages(const command_line::CommandLineWords& words)
{
    const ImageOptions asked = askedOptions(words);
    const std::size_t count = asked.count;
    const std::string& format = asked.format;
    const auto& names = asked.names;
    const auto& input = words.arguments[1];
    const auto& folder = words.arguments[2];
    const auto keyframes = formats::readKeyframeClasses(words.arguments[0]);
    // countInput passes no frame rate, so a folder's `starts` stay empty and {time} would have
    // nothing to fill in. Refusing here comes before the output folder is touched and before any
    // frame is counted.
    const bool from_folder = isFrameFolder(input);
    if (from_folder && names && names->uses(FileNameTemplate::Field::time))
        throw std::runtime_error("--filename's {time} needs a video's frame times, and \"" + input +
                                 "\" is a folder of frames");
    // Comes before the output folder is set up, so an input that cannot be opened ends the run
    // with the folder untouched.
    checkInputOpens(input);
    base::OutputFolder output(folder);
    const std::string input_name = inputName(input);
    // A template's files are those it gives, in either format; without one,
    // today's names.
    const auto ours = [&](const std::string& name) {
        return names ? isTemplateName(*names, input_name, name, {"png", "jpg"}) : isImageName(input_name, name);
    };
    base::removeLeftoverTemporaries(folder, ours);

    WorkProgress progress("images");
    const InputFrames frames = countInput(input, progress);
    const auto scenes = planScenes(keyframes, spanOfRange(asked.range, frames, input));

    // In frame order, as the frames come.
    std::vector<WantedImage> wanted;
    // Keeps the image numbers of a run equally wide, so that names sort in image order: a count of
    // 99 gives 01 to 99, a count of 100 gives 001 to 100. The count is at most 999, so three
    // digits are enough.
    const int width = count > 99 ? 3 : 2;
    for (const auto& scene : scenes) {
        const auto picked = spreadFrames(scene, count);
        for (std::size_t k = 0; k < picked.size(); ++k) {
            std::string name;
            if (names) {
                FileNameTemplate::Values values{input_name, scene.number, k + 1, picked[k], std::nullopt};
                // `starts` has one entry for each frame or none at all. Picked frames count from
                // 1, so frame 1 takes starts[0]; without times, `seconds` stays empty.
                if (frames.starts.size() == frames.count)
                    values.seconds = frames.starts[picked[k] - 1];
                name = names->fill(values) + "." + format;
            } else {
                name = imageName(input_name, scene.number, k + 1, width, format);
            }
            wanted.push_back({picked[k], outputPath(folder, name)});
        }
    }

    base::FileSet staged;
    std::vector<std::size_t> numbers;
    for (const auto& image : wanted)
        numbers.push_back(image.frame);
    // The callback ignores the frame number it is given and takes the next wanted image. This
    // relies on one call for each entry of `numbers`, in the same order; a skipped or extra call
    // would put later frames under the wrong names.
    std::size_t next = 0;
    readWantedFrames(
        input, frames, numbers,
        [&](std::size_t, const cv::Mat& frame) { stageImage(staged, wanted[next++], frame, format); },
        [&](std::size_t read) { progress.writing(read, frames.count, staged.size(), wanted.size()); });
    // The images of an earlier run on this input go, in either format.
    staged.replaceEarlier(base::filesNamedLike(folder, ours));
    // The folder is kept only once the commit has gone through; an exception from any step before
    // leaves keep() uncalled.
    staged.commit();
    output.keep();
    progress.finish();
    base::printMessage("Wrote " + base::counted(wanted.size(), "image", "images") + " of " +
                       base::counted(scenes.size(), "scene", "scenes") + " to \"" + folder + "\"");
}

} // namespace scenes
