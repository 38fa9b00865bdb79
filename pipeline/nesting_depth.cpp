#include "pipeline/nesting_depth.h"

#include <algorithm>
#include <vector>

#include <boost/property_tree/detail/xml_parser_error.hpp>
#include <boost/property_tree/json_parser/error.hpp>

namespace pipeline {

namespace {

std::string tooDeep()
{
    return "nesting deeper than " + std::to_string(max_nesting_depth) + " levels";
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The reader's character classes for element and attribute names.
bool isElementNameChar(char c)
{
    return !isXmlSpace(c) && c != '/' && c != '>' && c != '?' && c != '\0';
}

bool isAttributeNameChar(char c)
{
    return isElementNameChar(c) && c != '<' && c != '=' && c != '!';
}

// Walks XML text the way the reader divides it: markup that cannot hold
// elements (comments, character data, processing instructions, the document
// type, other "<!" declarations) is passed over whole, start tags are taken
// apart as the reader does (so that '>' or "/>" inside a quoted attribute
// value ends nothing), and the walk stops where the reader would fail, since
// the reader goes no deeper than that. The reader also stops at a NUL.
// It keeps the names of the open elements, which gives the depth and lets
// each end tag be checked against the element it closes.
class XmlScanner {
public:
    explicit XmlScanner(const std::string& text)
        : text(text), end(std::min(text.size(), text.find('\0')))
    {
    }

    void check()
    {
        while (position < end) {
            if (text[position] != '<') {
                advance(1);
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>");
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!DOCTYPE") && position + 9 < end && isXmlSpace(text[position + 9])) {
                skipDocumentType();
            } else if (startsWith("<!")) {
                skipPast(">");
            } else if (startsWith("</")) {
                readEndTag();
            } else {
                readStartTag();
            }
        }
    }

private:
    bool startsWith(const char* prefix) const
    {
        return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void advance(std::size_t count)
    {
        const std::size_t next = std::min(end, position + count);
        line += static_cast<int>(std::count(text.begin() + position, text.begin() + next, '\n'));
        position = next;
    }

    void skipPast(const std::string& terminator)
    {
        const auto found = text.find(terminator, position);
        advance(found == std::string::npos ? end : found - position + terminator.size());
    }

    std::size_t skipWhile(bool (*belongs)(char))
    {
        std::size_t count = 0;
        while (position + count < end && belongs(text[position + count]))
            ++count;
        advance(count);
        return count;
    }

    bool consume(char expected)
    {
        if (position >= end || text[position] != expected)
            return false;
        advance(1);
        return true;
    }

    void stop() { position = end; }

    // Top-level elements and the children of a top-level Parallel element:
    // the ones that can name stages.
    void noteElement(const std::string& name, int element_line)
    {
        if (open.empty())
            elements.push_back({name, element_line, ""});
        else if (open.size() == 1 && open.front() == "Parallel")
            elements.push_back({name, element_line, open.front()});
    }

    // The reader matches square brackets of an internal subset and takes the
    // first '>' outside them as the end.
    void skipDocumentType()
    {
        int brackets = 0;
        while (position < end) {
            const char c = text[position];
            advance(1);
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0)
                return;
        }
    }

    // The reader takes any end tag as closing the innermost element; one that
    // names another element is noted here as the first mismatch.
    void readEndTag()
    {
        const int tag_line = line;
        advance(2);
        const std::size_t name_start = position;
        const std::string name = text.substr(name_start, skipWhile(isElementNameChar));
        skipPast(">");
        if (!mismatch && (open.empty() || open.back() != name)) {
            const std::string problem =
                open.empty() ? "closing tag </" + name + "> closes no element"
                             : "closing tag </" + name + "> does not close <" + open.back() + ">";
            mismatch = boost::property_tree::xml_parser::xml_parser_error(problem, "", tag_line);
        }
        if (!open.empty())
            open.pop_back();
    }

    void readStartTag()
    {
        const int start_line = line;
        advance(1);
        const std::size_t name_start = position;
        const std::size_t name_length = skipWhile(isElementNameChar);
        if (name_length == 0)
            return stop();
        skipWhile(isXmlSpace);
        while (skipWhile(isAttributeNameChar) > 0) {
            skipWhile(isXmlSpace);
            if (!consume('='))
                return stop();
            skipWhile(isXmlSpace);
            const char quote = position < end ? text[position] : '\0';
            if (quote != '"' && quote != '\'')
                return stop();
            advance(1);
            const auto closing = text.find(quote, position);
            if (closing == std::string::npos || closing >= end)
                return stop();
            advance(closing - position + 1);
            skipWhile(isXmlSpace);
        }
        noteElement(text.substr(name_start, name_length), start_line);
        if (consume('>')) {
            open.push_back(text.substr(name_start, name_length));
            if (open.size() > max_nesting_depth)
                throw boost::property_tree::xml_parser::xml_parser_error(tooDeep(), "", start_line);
        } else if (!consume('/') || !consume('>')) {
            stop();
        }
    }

    const std::string& text;
    const std::size_t end;
    std::size_t position = 0;
    std::vector<std::string> open; // names of the elements open here, outermost first
    int line = 1;

public:
    boost::optional<boost::property_tree::xml_parser::xml_parser_error> mismatch;
    std::vector<XmlElement> elements;
};

} // namespace

boost::optional<boost::property_tree::xml_parser::xml_parser_error>
checkXmlStructure(const std::string& text)
{
    XmlScanner scanner(text);
    scanner.check();
    return scanner.mismatch;
}

std::vector<XmlElement> listStageElements(const std::string& text)
{
    XmlScanner scanner(text);
    scanner.check();
    return scanner.elements;
}

void checkJsonNesting(const std::string& text)
{
    std::size_t depth = 0;
    int line = 1;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            in_string = false; // a string cannot span lines; the reader rejects it
        } else if (in_string) {
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_nesting_depth)
                throw boost::property_tree::json_parser::json_parser_error(tooDeep(), "", line);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
}

} // namespace pipeline
