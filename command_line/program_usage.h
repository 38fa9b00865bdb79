#pragma once

// What every orvane program does with its command line: --help, --version,
// and one line naming what is wrong with a command line it rejects. The
// functions only make lines; each program prints them its own way. Kept in a
// header, built with each program's own version, and standing on nothing of
// ours but Boost.Program_options.

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/program_options.hpp>

#ifndef ORVANE_VERSION
#error "ORVANE_VERSION comes from the project version in CMakeLists.txt: link orvane_command_line"
#endif

namespace command_line {

// A command line that cannot be run; what() is the line that tells why.
class CommandLineProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionUsage {
    std::string long_name;
    char short_name = 0; // 0: none
    std::string value;   // what the value is, e.g. "<settings.json>"; empty for a flag
    std::string help;
    bool required = false;
    // May be given any number of times, each value kept in order.
    bool repeats = false;
    // May be given without its value, which is then empty. The next word is
    // still taken for its value unless it is an option.
    bool value_optional = false;
};

// A word given by its place on the command line.
struct ArgumentUsage {
    std::string name; // e.g. "<sheet.png>"
    std::string help;
};

struct ProgramUsage {
    std::string program;
    std::string usage_line;               // the help's first line
    std::string summary;                  // what the program does, in a line
    std::vector<ArgumentUsage> arguments; // all of them needed, in this order
    std::vector<OptionUsage> options;     // besides --help and --version
    std::vector<std::string> notes;       // lines that close the help
    // The last argument stands for any number of words, none included.
    bool last_argument_repeats = false;
};

enum class Request { run, help, version };

struct CommandLineWords {
    Request request = Request::run;
    boost::program_options::variables_map options;
    std::vector<std::string> arguments;
};

namespace usage_detail {

inline std::vector<OptionUsage> withHelpAndVersion(const ProgramUsage& usage)
{
    auto options = usage.options;
    options.push_back({"help", 'h', "", "print this help and exit"});
    options.push_back({"version", 0, "", "print the version and exit"});
    return options;
}

inline boost::program_options::options_description describe(const std::vector<OptionUsage>& options)
{
    namespace po = boost::program_options;
    po::options_description description;
    for (const auto& option : options) {
        const std::string names =
            option.long_name + (option.short_name ? std::string(",") + option.short_name : "");
        if (option.value.empty()) {
            description.add_options()(names.c_str(), "");
        } else if (option.repeats) {
            description.add_options()(names.c_str(), po::value<std::vector<std::string>>(), "");
        } else {
            auto* value = po::value<std::string>();
            if (option.required)
                value->required();
            if (option.value_optional)
                value->implicit_value("");
            description.add_options()(names.c_str(), value, "");
        }
    }
    return description;
}

inline std::string namesList(const std::vector<std::string>& names)
{
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Boost names an option by its long name whichever form was typed, but an
// unknown word only as typed: a long one up to its "=".
inline std::string problemText(const boost::program_options::error& error)
{
    namespace po = boost::program_options;
    if (const auto* unknown = dynamic_cast<const po::unknown_option*>(&error)) {
        std::string word = unknown->get_option_name();
        if (word.rfind("--", 0) == 0)
            word = word.substr(0, word.find('='));
        return "unknown option " + word;
    }
    if (const auto* ambiguous = dynamic_cast<const po::ambiguous_option*>(&error))
        return "option " + ambiguous->get_option_name() + " is ambiguous";
    if (const auto* repeated = dynamic_cast<const po::multiple_occurrences*>(&error))
        return "option " + repeated->get_option_name() + " given more than once";
    if (const auto* syntax = dynamic_cast<const po::invalid_command_line_syntax*>(&error)) {
        switch (syntax->kind()) {
        case po::invalid_syntax::missing_parameter:
        case po::invalid_syntax::empty_adjacent_parameter:
            return "option " + syntax->get_option_name() + " needs a value";
        case po::invalid_syntax::extra_parameter:
            return "option " + syntax->get_option_name() + " takes no value";
        default:
            break;
        }
    }
    return error.what();
}

inline std::string missingOptions(const ProgramUsage& usage,
                                  const boost::program_options::variables_map& given)
{
    std::vector<std::string> missing;
    for (const auto& option : usage.options)
        if (option.required && !given.count(option.long_name))
            missing.push_back("--" + option.long_name);
    return (missing.size() == 1 ? "missing option " : "missing options ") + namesList(missing);
}

inline std::string missingArguments(const ProgramUsage& usage, std::size_t given)
{
    std::vector<std::string> missing;
    for (std::size_t k = given; k < usage.arguments.size(); ++k)
        missing.push_back(usage.arguments[k].name);
    return (missing.size() == 1 ? "missing argument " : "missing arguments ") + namesList(missing);
}

inline void addHelpRows(std::vector<std::string>& lines, const std::string& heading,
                        const std::vector<std::pair<std::string, std::string>>& rows)
{
    if (rows.empty())
        return;
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    lines.push_back(heading);
    for (const auto& row : rows)
        lines.push_back("  " + row.first + std::string(width - row.first.size() + 2, ' ') + row.second);
}

} // namespace usage_detail

// Throws CommandLineProblem. Every word must parse, also beside --help and
// --version, which the answer is then as long as nothing but required
// options and arguments are missing.
inline CommandLineWords readCommandLine(const ProgramUsage& usage, int argc, const char* const argv[])
{
    namespace po = boost::program_options;
    using namespace usage_detail;
    const auto description = describe(withHelpAndVersion(usage));
    CommandLineWords words;
    try {
        // Without a positional description the parser keeps the other
        // words for us rather than giving them names of options, so that
        // an argument can never be given as an option too.
        const auto parsed = po::command_line_parser(argc, argv).options(description).run();
        for (const auto& option : parsed.options)
            if (option.position_key >= 0)
                words.arguments.push_back(option.original_tokens.front());
        if (!usage.last_argument_repeats && words.arguments.size() > usage.arguments.size())
            throw CommandLineProblem("unexpected word \"" + words.arguments[usage.arguments.size()] +
                                     "\"");
        po::store(parsed, words.options);
        if (words.options.count("help")) {
            words.request = Request::help;
            return words;
        }
        if (words.options.count("version")) {
            words.request = Request::version;
            return words;
        }
        po::notify(words.options);
    } catch (const po::required_option&) {
        throw CommandLineProblem(missingOptions(usage, words.options));
    } catch (const po::error& error) {
        throw CommandLineProblem(problemText(error));
    }
    const std::size_t needed = usage.arguments.size() - (usage.last_argument_repeats ? 1 : 0);
    if (words.arguments.size() < needed)
        throw CommandLineProblem(missingArguments(usage, words.arguments.size()));
    return words;
}

inline std::vector<std::string> helpLines(const ProgramUsage& usage)
{
    using namespace usage_detail;
    std::vector<std::string> lines{usage.usage_line, usage.summary};
    std::vector<std::pair<std::string, std::string>> arguments, options;
    for (const auto& argument : usage.arguments)
        arguments.emplace_back(argument.name, argument.help);
    for (const auto& option : withHelpAndVersion(usage))
        options.emplace_back(
            (option.short_name ? std::string("-") + option.short_name + ", " : "    ") + "--" +
                option.long_name +
                (option.value.empty() ? "" : option.value_optional ? "[=" + option.value + "]" : " " + option.value),
            option.help);
    addHelpRows(lines, "Arguments:", arguments);
    addHelpRows(lines, "Options:", options);
    lines.insert(lines.end(), usage.notes.begin(), usage.notes.end());
    return lines;
}

inline std::string versionLine(const ProgramUsage& usage)
{
    return usage.program + " " ORVANE_VERSION;
}

// What a rejected command line is told: the usage line, then what is wrong.
inline void printProblem(const ProgramUsage& usage, const CommandLineProblem& problem,
                         const std::function<void(const std::string&)>& print)
{
    print(usage.usage_line);
    print(problem.what());
}

// The words of a command line to run, or, when there is nothing to run, the
// status to end with.
struct UsageAnswer {
    boost::optional<CommandLineWords> words;
    int status = 0;
};

// Reads the command line and answers, line by line through `print`, what
// needs no run: --help and --version (status 0) and a rejected command line
// (printProblem, status `usage_status`). `check`, when given, reads the
// program's own options from the words of a run and may reject them by
// throwing CommandLineProblem too.
inline UsageAnswer answerUsage(const ProgramUsage& usage, int argc, const char* const argv[],
                               const std::function<void(const std::string&)>& print,
                               int usage_status = 1,
                               const std::function<void(const CommandLineWords&)>& check = {})
{
    UsageAnswer answer;
    try {
        auto words = readCommandLine(usage, argc, argv);
        if (words.request == Request::run && check)
            check(words);
        if (words.request == Request::help) {
            for (const auto& line : helpLines(usage))
                print(line);
            return answer;
        }
        if (words.request == Request::version) {
            print(versionLine(usage));
            return answer;
        }
        answer.words = std::move(words);
    } catch (const CommandLineProblem& problem) {
        printProblem(usage, problem, print);
        answer.status = usage_status;
    }
    return answer;
}

} // namespace command_line
