/*
 * Walks XML text once from left to right and keeps a stack of the names of the elements still
 * open. An opening tag pushes its name, and a closing tag has to match the top of the stack, or
 * the walk throws with the line where that tag starts. Comments, CDATA sections, processing
 * instructions and declarations are passed over whole, so tag-like text inside them never reaches
 * the stack. Elements still open when the text ends are not reported.
 */
#include "pipeline/xml_closing_tags.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <boost/property_tree/detail/xml_parser_error.hpp>

namespace pipeline {

namespace {

// Every method works at the shared position and moves it past what it consumed. The text is held
// by reference, so it has to outlive the walker.
class TagWalker {
public:
    explicit TagWalker(const std::string& text) : text(text) {}

    void walk()
    {
        while (position < text.size()) {
            if (text[position] != '<') {
                ++position;
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[")) {
                // CDATA and comments are tested before the bare "<!", which they begin with too:
                // taken as declarations, they would end at the wrong '>'.
                skipPast("]]>");
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!")) {
                skipDeclaration();
            } else if (startsWith("</")) {
                closeElement();
            } else {
                openElement();
            }
        }
    }

private:
    bool startsWith(const std::string& prefix) const
    {
        return text.compare(position, prefix.size(), prefix) == 0;
    }

    void skipPast(const std::string& end)
    {
        const auto found = text.find(end, position);
        // Without an end marker the rest of the text counts as skipped, which ends the walk.
        position = found == std::string::npos ? text.size() : found + end.size();
    }

    // <!DOCTYPE ...>, whose internal subset in [ ] may hold '>' of its own.
    void skipDeclaration()
    {
        // In <!DOCTYPE a [<!ENTITY b "x>y">]> the first '>' is passed over as quoted and the
        // second because depth is 1; the last one, at depth 0, ends the declaration.
        int depth = 0;
        for (++position; position < text.size(); ++position) {
            const char c = text[position];
            if (c == '"' || c == '\'') {
                skipQuoted();
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                ++position;
                return;
            }
        }
    }

    // From an opening quote to its closing one.
    void skipQuoted()
    {
        const auto end = text.find(text[position], position + 1);
        // Stops on the closing quote itself, because the caller's loop steps past it.
        position = end == std::string::npos ? text.size() - 1 : end;
    }

    std::string readName()
    {
        const auto start = position;
        const auto ends_name = [](char c) {
            // The cast matters where char is signed: the bytes of a non-ASCII name would be
            // negative, which isspace does not allow.
            return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '>';
        };
        while (position < text.size() && !ends_name(text[position]))
            ++position;
        return text.substr(start, position - start);
    }

    void openElement()
    {
        ++position;
        const std::string name = readName();
        bool empty_element = false;
        for (; position < text.size(); ++position) {
            const char c = text[position];
            if (c == '"' || c == '\'') {
                skipQuoted();
            } else if (c == '>') {
                // Only a '/' right before the '>' makes the element empty: <a b="x/"> has a quote
                // there and stays open.
                empty_element = text[position - 1] == '/';
                ++position;
                break;
            }
        }
        if (!empty_element)
            open.push_back(name);
    }

    void closeElement()
    {
        // Kept because reading the name and skipping to '>' move the position, perhaps to a later
        // line.
        const auto tag_start = position;
        position += 2;
        const std::string name = readName();
        skipPast(">");
        if (!open.empty() && open.back() == name) {
            open.pop_back();
            return;
        }
        const std::string problem =
            open.empty() ? "closing tag </" + name + "> closes no element"
                         : "closing tag </" + name + "> does not close <" + open.back() + ">";
        throw boost::property_tree::xml_parser::xml_parser_error(problem, "", lineAt(tag_start));
    }

    unsigned long lineAt(std::size_t offset) const
    {
        return 1 + static_cast<unsigned long>(
                       std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
    }

    const std::string& text;
    std::size_t position = 0;
    std::vector<std::string> open;
};

} // namespace

void checkClosingTags(const std::string& text)
{
    TagWalker(text).walk();
}

} // namespace pipeline
