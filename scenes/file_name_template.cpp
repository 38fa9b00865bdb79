/*
 * Parses a file name template once into a list of literal and field parts, then uses that list in
 * both directions: to build a name from values, and to recognise a name built earlier and read a
 * number back out of it. The two directions must agree, so a change to how a number or time is
 * written needs the same change in the pattern that reads it. The check functions refuse templates
 * whose names would collide, and filenameOption joins parsing and checking for the command line.
 */
#include "scenes/file_name_template.h"

#include <cstdio>

#include "command_line/program_usage.h"
#include "formats/scene_list.h"

namespace scenes {

namespace {

// Used only in the error message; a field added to the table below has to be added here too.
const char* const field_list = "{name}, {scene}, {image}, {frame} and {time}";

struct FieldName {
    const char* word;
    FileNameTemplate::Field field;
};
const FieldName field_names[] = {{"name", FileNameTemplate::Field::name},
                                 {"scene", FileNameTemplate::Field::scene},
                                 {"image", FileNameTemplate::Field::image},
                                 {"frame", FileNameTemplate::Field::frame},
                                 {"time", FileNameTemplate::Field::time}};

bool isNumber(FileNameTemplate::Field field)
{
    return field == FileNameTemplate::Field::scene || field == FileNameTemplate::Field::image ||
           field == FileNameTemplate::Field::frame;
}

// The colons become dashes because some systems don't allow them in file names: 75.5 seconds gives
// 00-01-15.500. The time pattern in `match` expects this form.
std::string timeInName(double seconds)
{
    std::string text = formats::timecode(seconds);
    for (auto& c : text)
        if (c == ':')
            c = '-';
    return text;
}

// Puts a backslash before each character special to a regex, so that "a.b" matches only itself and
// not "axb".
std::string escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

} // namespace

FileNameTemplate::FileNameTemplate(const std::string& text) : source(text)
{
    if (text.empty())
        throw TemplateProblem("the template is empty");
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos)
        throw TemplateProblem("a name holds no \"/\" or \"\\\": the files stay in the output folder");
    // This looks at the raw text, so two dots in a row are refused even inside a longer word, as
    // in "a..b".
    if (text.find("..") != std::string::npos)
        throw TemplateProblem("a name holds no \"..\": the files stay in the output folder");
    std::string literal;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // Doubled braces are tested before single ones, so "{{scene}}" gives the text {scene} and
        // opens no field.
        if ((c == '{' || c == '}') && k + 1 < text.size() && text[k + 1] == c) {
            literal += c;
            ++k;
            continue;
        }
        if (c == '}')
            throw TemplateProblem("a \"}\" closes no field (\"}}\" stands for one)");
        if (c != '{') {
            literal += c;
            continue;
        }
        const auto close = text.find('}', k);
        if (close == std::string::npos)
            throw TemplateProblem("a \"{\" opens a field that no \"}\" closes (\"{{\" stands for one)");
        // For "{scene:03}" this is "scene:03", split below into the word "scene" and the width
        // "03". Without a colon the word is the whole of it.
        const std::string inside = text.substr(k + 1, close - k - 1);
        const auto colon = inside.find(':');
        const std::string word = inside.substr(0, colon);
        Part part;
        part.literal = false;
        bool known = false;
        for (const auto& name : field_names)
            if (word == name.word) {
                part.field = name.field;
                known = true;
            }
        if (!known)
            throw TemplateProblem("{" + inside + "} is no field; the fields are " + field_list);
        if (colon != std::string::npos) {
            const std::string width = inside.substr(colon + 1);
            if (!isNumber(part.field))
                throw TemplateProblem("{" + word + "} takes no width, only numbers do");
            static const std::regex digit("0?[1-9]");
            if (!std::regex_match(width, digit))
                throw TemplateProblem("the width in {" + inside + "} must be a digit from 1 to 9");
            // The last character is the digit in both accepted forms: "3" and "03" both give 3.
            part.width = width.back() - '0';
        }
        // Text gathered so far goes in ahead of the field, which keeps the parts in the order of
        // the template.
        if (!literal.empty()) {
            parts.push_back({true, literal});
            literal.clear();
        }
        parts.push_back(part);
        // The loop's own step then moves past the closing brace.
        k = close;
    }
    if (!literal.empty())
        parts.push_back({true, literal});
}

bool FileNameTemplate::uses(Field field) const
{
    for (const auto& part : parts)
        if (!part.literal && part.field == field)
            return true;
    return false;
}

std::string FileNameTemplate::fill(const Values& values) const
{
    std::string name;
    for (const auto& part : parts) {
        if (part.literal) {
            name += part.text;
            continue;
        }
        switch (part.field) {
        case Field::name:
            name += values.name;
            break;
        case Field::time:
            if (!values.seconds)
                throw std::logic_error("{time} filled without a time");
            name += timeInName(*values.seconds);
            break;
        default: {
            const std::size_t number = part.field == Field::scene   ? values.scene
                                       : part.field == Field::image ? values.image
                                                                    : values.frame;
            // Room enough: a 64-bit number has at most 20 digits and the width is at most 9. The
            // width is a minimum, so with width 3, 7 gives 007 and 1234 stays whole.
            char text[32];
            std::snprintf(text, sizeof text, "%0*zu", part.width, number);
            name += text;
        }
        }
    }
    return name;
}

// Builds a regex from the parts, with one group for each number or time and none for literals or
// the name. For "{name}-{scene:3}" and the name "a.b" it is a\.b-([0-9]{3,}), which must cover the
// whole stem. The result points into `stem`, so `stem` must outlive it.
std::smatch FileNameTemplate::match(const std::string& name, const std::string& stem, bool& matched) const
{
    std::string pattern;
    for (const auto& part : parts) {
        if (part.literal)
            pattern += escaped(part.text);
        else if (part.field == Field::name)
            pattern += escaped(name);
        else if (part.field == Field::time)
            pattern += "([0-9]{2,}-[0-9]{2}-[0-9]{2}\\.[0-9]{3})";
        else
            pattern += "([0-9]{" + std::to_string(std::max(part.width, 1)) + ",})";
    }
    std::smatch found;
    matched = std::regex_match(stem, found, std::regex(pattern));
    return found;
}

bool FileNameTemplate::matches(const std::string& name, const std::string& stem) const
{
    bool matched = false;
    match(name, stem, matched);
    return matched;
}

std::optional<std::size_t> FileNameTemplate::numberIn(const std::string& name, const std::string& stem,
                                                      Field field) const
{
    bool matched = false;
    const std::smatch found = match(name, stem, matched);
    if (!matched)
        return std::nullopt;
    // Group 0 is the whole match, so counting starts at 1 with the first number or time. In
    // "{scene}_{time}_{frame}" the frame is group 3. If a field appears twice, its first place is
    // read.
    std::size_t group = 0;
    for (const auto& part : parts) {
        if (part.literal || part.field == Field::name)
            continue;
        ++group;
        if (part.field == field) {
            const std::string digits = found[static_cast<int>(group)].str();
            // Longer runs of digits count as no number, which keeps stoull from throwing on one
            // too large for it.
            if (digits.size() > 15)
                return std::nullopt;
            return static_cast<std::size_t>(std::stoull(digits));
        }
    }
    return std::nullopt;
}

void checkClipTemplate(const FileNameTemplate& names)
{
    if (names.uses(FileNameTemplate::Field::image))
        throw TemplateProblem("{image} is for the images command: a scene has one clip");
    // {time} alone isn't accepted as telling clips apart.
    if (!names.uses(FileNameTemplate::Field::scene) && !names.uses(FileNameTemplate::Field::frame))
        throw TemplateProblem("\"" + names.text() +
                              "\" would give every clip one name: it needs {scene} or {frame}");
}

void checkImageTemplate(const FileNameTemplate& names, std::size_t images_per_scene)
{
    using Field = FileNameTemplate::Field;
    // A frame number is enough by itself, whatever the number of images per scene.
    if (names.uses(Field::frame))
        return;
    if (!names.uses(Field::scene))
        throw TemplateProblem("\"" + names.text() +
                              "\" would give the images of different scenes one name: it needs {scene} or {frame}");
    if (images_per_scene > 1 && !names.uses(Field::image))
        throw TemplateProblem("\"" + names.text() + "\" would give the " + std::to_string(images_per_scene) +
                              " images of a scene one name: it needs {image} or {frame}");
}

std::optional<FileNameTemplate> filenameOption(const command_line::CommandLineWords& words,
                                               const std::function<void(const FileNameTemplate&)>& check)
{
    if (!words.options.count("filename"))
        return std::nullopt;
    const auto text = words.options["filename"].as<std::string>();
    // Both the parsing and `check` can throw TemplateProblem, and either is reported with the
    // option and its text in front.
    try {
        FileNameTemplate names(text);
        check(names);
        return names;
    } catch (const TemplateProblem& problem) {
        throw command_line::CommandLineProblem("--filename \"" + text + "\": " + problem.what());
    }
}

bool isTemplateName(const FileNameTemplate& names, const std::string& input_name, const std::string& file,
                    const std::vector<std::string>& extensions)
{
    // The last dot is the one that counts, since a {time} field puts a dot in the stem:
    // "00-01-15.500.jpg" has the stem "00-01-15.500". Extensions are compared with case, so "JPG"
    // isn't "jpg".
    const auto dot = file.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = file.substr(dot + 1);
    for (const auto& allowed : extensions)
        if (extension == allowed)
            return names.matches(input_name, file.substr(0, dot));
    return false;
}

} // namespace scenes
