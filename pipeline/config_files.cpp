#include "pipeline/config_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "pipeline/nesting_depth.h"

namespace pipeline {

namespace {

std::string readWholeFile(const std::string& path, const std::string& role)
{
    boost::system::error_code ec;
    if (boost::filesystem::is_directory(path, ec))
        throw ConfigFileError("cannot read " + role + " \"" + path + "\": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigFileError("cannot open " + role + " \"" + path + "\": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        throw ConfigFileError("cannot read " + role + " \"" + path + "\": " + std::strerror(errno));
    return content.str();
}

std::string parseFailure(const std::string& role, const std::string& path,
                         const boost::property_tree::file_parser_error& error)
{
    return "cannot parse " + role + " \"" + path + "\" at line " +
           std::to_string(error.line()) + ": " + error.message();
}

} // namespace

void parsePipelineText(const std::string& text, boost::property_tree::ptree& tree)
{
    checkXmlNesting(text);
    std::istringstream in(text);
    boost::property_tree::read_xml(in, tree, 0);
}

void parseSettingsText(const std::string& text, boost::property_tree::ptree& tree)
{
    const std::string json = stripJsonComments(text);
    checkJsonNesting(json);
    std::istringstream in(json);
    boost::property_tree::read_json(in, tree);
}

std::shared_ptr<boost::property_tree::ptree> readPipelineFile(const std::string& path)
{
    const std::string role = "pipeline file";
    auto tree = std::make_shared<boost::property_tree::ptree>();
    const std::string text = readWholeFile(path, role);
    try {
        parsePipelineText(text, *tree);
    } catch (const boost::property_tree::file_parser_error& error) {
        throw ConfigFileError(parseFailure(role, path, error));
    }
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
