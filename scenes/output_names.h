#pragma once

#include <cstddef>
#include <string>

namespace scenes {

// The names split and images give their files, and whether a name is one
// of them: a rerun into the same folder replaces the earlier run's files of
// its own naming and removes their leftover temporaries, and leaves every
// other file alone. `input_name` is inputName() of the input.

// "<folder>/<name>", or the name alone for an empty folder.
std::string outputPath(const std::string& folder, const std::string& name);

// The number of a scene or an image in a file name, at least `width` digits.
std::string paddedNumber(std::size_t number, int width);

// "<input>-scene-007.mp4"
std::string clipName(const std::string& input_name, std::size_t scene, const std::string& format);
// Any scene number of three digits or more, in any clip format.
bool isClipName(const std::string& input_name, const std::string& name);

// "<input>-scene-007-02.png", the image's number `width` digits at least.
std::string imageName(const std::string& input_name, std::size_t scene, std::size_t image, int width,
                      const std::string& format);
// Any scene and image numbers of their least widths or more, png or jpg.
bool isImageName(const std::string& input_name, const std::string& name);

} // namespace scenes
