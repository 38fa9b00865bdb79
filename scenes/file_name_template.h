#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace command_line {
struct CommandLineWords;
}

namespace scenes {

// The names that `--filename` gives the files of images and split: text
// with fields in braces, the extension added after it.
//
//   {name}    the input's name (a video's file name without its extension,
//             a folder's name)
//   {scene}   the scene's number
//   {image}   the image's number within its scene, from 1 (images only)
//   {frame}   the frame's number in the input, from 1 (a clip's first frame)
//   {time}    the frame's time, HH-MM-SS.mmm (a video's own times)
//
// A number takes a least width, padded with zeros: {scene:3} (or {scene:03})
// gives 007.
// "{{" and "}}" stand for a brace. A name stays inside the output folder:
// no "/", no "..".
class FileNameTemplate {
public:
    enum class Field { name, scene, image, frame, time };

    struct Values {
        std::string name;
        std::size_t scene = 0, image = 0, frame = 0;
        std::optional<double> seconds;
    };

    // Throws TemplateProblem saying what is wrong, as one sentence.
    explicit FileNameTemplate(const std::string& text);

    bool uses(Field field) const;
    const std::string& text() const { return source; }

    // The name without its extension. Throws std::logic_error for {time}
    // without a time.
    std::string fill(const Values& values) const;

    // Whether `stem` (a name without its extension) is one this template
    // gives for an input named `name`, whatever its numbers and time.
    bool matches(const std::string& name, const std::string& stem) const;
    // The scene or frame number a matching stem holds, when the template
    // has that field.
    std::optional<std::size_t> numberIn(const std::string& name, const std::string& stem, Field field) const;

private:
    struct Part {
        bool literal = true;
        std::string text; // a literal's text
        Field field = Field::name;
        int width = 0;
    };
    std::smatch match(const std::string& name, const std::string& stem, bool& matched) const;

    std::string source;
    std::vector<Part> parts;
};

class TemplateProblem : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Refuses a template that would give two files one name: split needs
// {scene} or {frame}; images needs {frame}, or {scene} and (when a scene has
// more than one image) {image}. {image} is refused for split. Throws
// TemplateProblem.
void checkClipTemplate(const FileNameTemplate& names);
void checkImageTemplate(const FileNameTemplate& names, std::size_t images_per_scene);

// The template of --filename, checked by `check` (one of the two above),
// or nothing. Throws command_line::CommandLineProblem
// `--filename "<template>": <what is wrong>`.
std::optional<FileNameTemplate> filenameOption(const command_line::CommandLineWords& words,
                                               const std::function<void(const FileNameTemplate&)>& check);

// Whether `file`, a name in the output folder, is one that `names` gives
// for the input named `input_name`, with one of `extensions`: the files a
// rerun with the same template replaces.
bool isTemplateName(const FileNameTemplate& names, const std::string& input_name, const std::string& file,
                    const std::vector<std::string>& extensions);

} // namespace scenes
