/*
 * Loads a pipeline file (XML) or a settings file (JSON) whole into memory, checks how deeply its
 * text nests, and only then lets Boost build a property tree from it. Both file readers fetch the
 * text through readWholeFile and pass it to the matching parse function, which throws the parser's
 * own error type. The parse functions know no path, so the file readers catch that error and
 * rethrow it as a ConfigFileError with role, path and line.
 */
#include "pipeline/config_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "pipeline/nesting_depth.h"

namespace pipeline {

namespace {

// Configuration files are small; a longer read is a device or a mistake.
const std::size_t largest_config_file = 16u << 20;

std::string systemError(const std::string& action, const std::string& role, const std::string& path)
{
    // Reads errno, so it must be called before any other system call can overwrite the value.
    return "cannot " + action + " " + role + " \"" + path + "\": " + std::strerror(errno);
}

std::string readWholeFile(const std::string& path, const std::string& role)
{
    // With an error code the test does not throw: a missing path counts as no folder here, and
    // open() below reports the real reason.
    boost::system::error_code ec;
    if (boost::filesystem::is_directory(path, ec))
        throw ConfigFileError("cannot read " + role + " \"" + path + "\": it is a folder");
    // Without O_NONBLOCK, opening a named pipe that nobody writes to would
    // wait for ever; with it, reading such a pipe finds its end at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ConfigFileError(systemError("open", role, path));
    // Reads wait again, so that a pipe with a writer (a shell's <(...)) is
    // read to its end.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::string content;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // The message is built before close(), which may change errno.
        if (got < 0) {
            const std::string problem = systemError("read", role, path);
            ::close(fd);
            throw ConfigFileError(problem);
        }
        if (got == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(got));
        // Tested after each append, so memory use passes the limit by at most one 64 KiB chunk.
        // Exactly 16 MiB is still accepted.
        if (content.size() > largest_config_file) {
            ::close(fd);
            throw ConfigFileError("cannot read " + role + " \"" + path + "\": it holds more than " +
                                  std::to_string(largest_config_file >> 20) + " MiB");
        }
    }
    ::close(fd);
    // A file of nothing but blanks and line breaks counts as empty too, and gets this message
    // instead of a parser's.
    if (content.find_first_not_of(" \t\r\n") == std::string::npos)
        throw ConfigFileError(role + " \"" + path + "\" is empty");
    return content;
}

// Comments and the declaration are all the reader keeps of a file without
// elements; such a file would build a pipeline that does nothing.
bool holdsElements(const boost::property_tree::ptree& tree)
{
    for (const auto& entry : tree)
        if (entry.first != "<xmlcomment>")
            return true;
    return false;
}

std::string parseFailure(const std::string& role, const std::string& path,
                         const boost::property_tree::file_parser_error& error)
{
    // message() is the bare reason; what() would add the parser's own file and line prefix, and
    // the parser read a stream without a file name.
    return "cannot parse " + role + " \"" + path + "\" at line " +
           std::to_string(error.line()) + ": " + error.message();
}

} // namespace

void parsePipelineText(const std::string& text, boost::property_tree::ptree& tree)
{
    // Runs before read_xml because it throws on nesting that is too deep, which the recursive
    // reader must not meet. A mismatched closing tag is only returned, and thrown after read_xml
    // succeeds, so an error that the reader itself finds is reported first.
    const auto mismatched_closing_tag = checkXmlStructure(text);
    std::istringstream in(text);
    boost::property_tree::read_xml(in, tree, 0);
    if (mismatched_closing_tag)
        throw *mismatched_closing_tag;
}

void parseSettingsText(const std::string& text, boost::property_tree::ptree& tree)
{
    // Stripping comes first so that brackets and quotes inside comments are not counted as
    // nesting.
    const std::string json = stripJsonComments(text);
    checkJsonNesting(json);
    std::istringstream in(json);
    boost::property_tree::read_json(in, tree);
}

std::shared_ptr<boost::property_tree::ptree> readPipelineFile(const std::string& path)
{
    std::vector<XmlElement> ignored;
    return readPipelineFileAndElements(path, ignored);
}

std::shared_ptr<boost::property_tree::ptree> readPipelineFileAndElements(
    const std::string& path, std::vector<XmlElement>& elements)
{
    const std::string role = "pipeline file";
    auto tree = std::make_shared<boost::property_tree::ptree>();
    const std::string text = readWholeFile(path, role);
    try {
        parsePipelineText(text, *tree);
    } catch (const boost::property_tree::file_parser_error& error) {
        throw ConfigFileError(parseFailure(role, path, error));
    }
    if (!holdsElements(*tree))
        throw ConfigFileError(role + " \"" + path + "\" holds no elements");
    // Assigned last, so the caller's vector is untouched when reading or parsing throws.
    elements = listStageElements(text);
    return tree;
}

std::shared_ptr<boost::property_tree::ptree> readSettingsFile(const std::string& path)
{
    const std::string role = "settings file";
    auto tree = std::make_shared<boost::property_tree::ptree>();
    const std::string text = readWholeFile(path, role);
    try {
        parseSettingsText(text, *tree);
    } catch (const boost::property_tree::file_parser_error& error) {
        throw ConfigFileError(parseFailure(role, path, error));
    }
    return tree;
}

std::string stripJsonComments(const std::string& text)
{
    std::string out = text;
    enum class State { Code, String, LineComment, BlockComment } state = State::Code;
    std::size_t block_start = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        // The NUL stands in after the last character, so a lone slash at the end opens no comment.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case State::Code:
            if (c == '"') {
                state = State::String;
            } else if (c == '/' && next == '/') {
                state = State::LineComment;
                out[i] = out[i + 1] = ' ';
                ++i;
            } else if (c == '/' && next == '*') {
                state = State::BlockComment;
                block_start = i;
                out[i] = out[i + 1] = ' ';
                ++i;
            }
            break;
        // A line break also ends a string, so a missing quote does not hide the comments on later
        // lines.
        case State::String:
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"' || c == '\n')
                state = State::Code;
            break;
        case State::LineComment:
            if (c == '\n')
                state = State::Code;
            else
                out[i] = ' ';
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                state = State::Code;
                out[i] = out[i + 1] = ' ';
                ++i;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    if (state == State::BlockComment)
        out.replace(block_start, std::string::npos, text, block_start, std::string::npos);
    return out;
}

} // namespace pipeline
