/*
 * Builds the names of clip and image files and recognises them again. Both directions share
 * scenePrefix, and the digit counts in the patterns follow the least widths used in building. A
 * change to a name must be made on both sides, or a rerun no longer knows its earlier files.
 */
#include "scenes/output_names.h"

#include <cstdio>
#include <regex>

#include <boost/filesystem/path.hpp>

#include "scenes/clip_encoder.h"

namespace scenes {

namespace {

std::string scenePrefix(const std::string& input_name)
{
    return input_name + "-scene-";
}

// The part after "<input>-scene-", matched without taking the input's
// name for a pattern.
bool endsLike(const std::string& input_name, const std::string& name, const std::regex& rest)
{
    const std::string prefix = scenePrefix(input_name);
    // The whole remainder must match, so "001.mp4.part" is not taken for a clip even though it
    // begins like one.
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           std::regex_match(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), rest);
}

std::string alternatives()
{
    std::string joined;
    for (const auto& format : clipFormats())
        joined += (joined.empty() ? "" : "|") + format;
    return joined;
}

} // namespace

std::string outputPath(const std::string& folder, const std::string& name)
{
    return (boost::filesystem::path(folder) / name).string();
}

std::string paddedNumber(std::size_t number, int width)
{
    char text[32];
    // The width is a minimum: at width 3, 7 gives "007" and 1234 stays "1234".
    std::snprintf(text, sizeof text, "%0*zu", width, number);
    return text;
}

std::string clipName(const std::string& input_name, std::size_t scene, const std::string& format)
{
    return scenePrefix(input_name) + paddedNumber(scene, 3) + "." + format;
}

bool isClipName(const std::string& input_name, const std::string& name)
{
    // Built once, at the first call. The format names enter the pattern unescaped, so they must
    // hold no characters special to a regex.
    static const std::regex rest("[0-9]{3,}\\.(" + alternatives() + ")");
    return endsLike(input_name, name, rest);
}

std::string imageName(const std::string& input_name, std::size_t scene, std::size_t image, int width,
                      const std::string& format)
{
    return scenePrefix(input_name) + paddedNumber(scene, 3) + "-" + paddedNumber(image, width) + "." + format;
}

bool isImageName(const std::string& input_name, const std::string& name)
{
    // Two digits or more covers image numbers written at either width, so a rerun with another
    // count still finds the earlier images.
    static const std::regex rest("[0-9]{3,}-[0-9]{2,}\\.(png|jpg)");
    return endsLike(input_name, name, rest);
}

} // namespace scenes
