/*
 * Builds the scene report as one HTML page held in a string, with its style inline and no script.
 * reportPageText joins the parts in page order: header, timeline, the detector's plot if given,
 * scene table and classes. Fragment links tie the parts together: the timeline, the plot's marks
 * and the class lists point to the table's rows, and the table's class cells point to the class
 * blocks. Names, paths and messages go through htmlEscaped before they enter the markup.
 * readReportRun turns a run report file into the record from which the header shows the run.
 */
#include "formats/report_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "formats/run_report.h"

namespace formats {

namespace {

// The colour of a scene that has no class, or whose class the colour map lacks.
const char* const grey = "#9e9e9e";

// Laid out for a wide window first; under 760 px the table's rows become
// cards and a band's tip spans the timeline rather than starting at its
// band, so that nothing runs past a phone's width. The tooltips are CSS
// alone: shown on hover and on focus.
const char* const page_style = R"(
:root{--ink:#1d1d1f;--muted:#5f6368;--line:#d9d9de;--paper:#fff;--shade:#f4f4f6}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;
color:var(--ink);background:var(--paper)}
header,main{max-width:1400px;margin:0 auto;padding:0 20px}
h1{font-size:1.5em;margin:18px 0 8px;overflow-wrap:anywhere}
h2{font-size:1.2em;margin:28px 0 10px;border-bottom:1px solid var(--line);padding-bottom:4px}
h3{font-size:1em;margin:16px 0 6px}
code{font:13px/1.4 ui-monospace,Menlo,Consolas,monospace;overflow-wrap:anywhere}
.facts{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px;margin:0}
.facts dt{color:var(--muted)}
.facts dd{margin:0;overflow-wrap:anywhere}
.facts ul{margin:0;padding:0;list-style:none}
.timeline{position:sticky;top:0;z-index:2;display:flex;height:34px;margin:16px 0 0;
background:var(--shade);border:1px solid var(--line)}
.band{flex:1 1 0;min-width:0;position:relative;box-shadow:inset -1px 0 rgba(255,255,255,.55)}
.band:hover,.band:focus{outline:2px solid var(--ink);outline-offset:-2px;z-index:3}
.tip{display:none;position:absolute;top:100%;left:0;margin-top:4px;padding:4px 8px;white-space:nowrap;
font-size:13px;color:#fff;background:rgba(20,20,24,.92);border-radius:4px;pointer-events:none;z-index:4}
.band:hover .tip,.band:focus .tip,.mark:hover .tip,.mark:focus .tip{display:block}
.band.late .tip{left:auto;right:0}
.plot{position:relative;max-width:100%;width:max-content}
.plot img{display:block;max-width:100%;height:auto}
.mark{position:absolute;width:11px;margin-left:-5px}
.mark:hover,.mark:focus{background:rgba(0,0,0,.18);outline:1px solid var(--ink)}
.mark.late .tip{left:auto;right:0}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:6px 10px;border-bottom:1px solid var(--line);vertical-align:top}
th{position:sticky;top:36px;background:var(--paper);z-index:1;font-weight:600;color:var(--muted)}
td.number{font-variant-numeric:tabular-nums;white-space:nowrap}
tr:target{background:#fff7d6}
.swatch{display:inline-block;width:.9em;height:.9em;border-radius:2px;vertical-align:-.1em;margin-right:6px}
.images{display:flex;flex-wrap:wrap;gap:4px}
.images img,.thumbs img{display:block;width:160px;max-width:100%;height:auto;background:var(--shade)}
.images img{width:120px}
td.pictures{min-width:376px}
.thumbs{display:flex;flex-wrap:wrap;gap:8px;margin:0;padding:0;list-style:none}
.thumbs a{display:block;text-decoration:none;color:var(--ink);font-size:13px}
.muted{color:var(--muted)}
@media (max-width:760px){
header,main{padding:0 10px}
.facts{gap:2px 10px}
thead{display:none}
table,tbody,tr,td{display:block;width:100%}
tr{border-bottom:1px solid var(--line);padding:6px 0}
td{border:0;padding:2px 0}
td[data-label]{display:inline-block;width:auto;margin-right:14px}
td.pictures{min-width:0;padding-top:4px}
.band{position:static}
.timeline .tip,.band.late .tip{left:0;right:auto;white-space:normal;max-width:100%}
td[data-label]::before{content:attr(data-label) ": ";color:var(--muted)}
.images img,.thumbs img{width:110px}
}
)";

// The buffer bounds the text: snprintf cuts anything past 63 characters instead of overrunning.
// fixed(23.976, 2) gives "23.98".
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A picture's source as a URI: a data: URI as it is, a file name beside the
// page with every byte outside the unreserved ones and "/" percent-encoded,
// so that a "#" or "?" in an input's name stays part of the name.
std::string sourceUri(const std::string& source)
{
    // Encoding would break a data: URI, whose colon, semicolon and comma are part of its syntax.
    if (source.compare(0, 5, "data:") == 0)
        return source;
    std::string uri;
    for (const char c : source) {
        // isalnum is undefined for negative values other than EOF, which a plain char above 127
        // may give.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            char escaped[4];
            // Three characters and the terminator fill the buffer exactly. As the byte is
            // unsigned, one above 127 still takes two digits: the UTF-8 bytes of "é" become
            // %C3%A9.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

std::string image(const ReportPicture& picture, const std::string& alt, bool lazy)
{
    // The source is encoded as a URI first and then escaped for the attribute, as the two steps
    // serve different syntaxes. Width and height let the browser keep the picture's place before
    // it loads, so that late pictures do not shift the rows below them.
    return "<img src=\"" + htmlEscaped(sourceUri(picture.source)) + "\" width=\"" +
           std::to_string(picture.width) + "\" height=\"" + std::to_string(picture.height) + "\" alt=\"" +
           htmlEscaped(alt) + "\"" + (lazy ? " loading=\"lazy\" decoding=\"async\"" : "") + ">";
}

std::string colourOf(const SceneListRow& row, const ReportColours& colours)
{
    if (!row.class_id)
        return grey;
    const auto found = colours.find(*row.class_id);
    return found == colours.end() ? grey : found->second;
}

std::string classText(const SceneListRow& row)
{
    return row.class_id ? "class " + std::to_string(*row.class_id) : "no class";
}

std::string timeText(const boost::optional<double>& seconds)
{
    return seconds ? timecode(*seconds) : "\xE2\x80\x93"; // an en dash
}

std::string sceneTimes(const SceneListRow& row)
{
    // Only the start is tested, so a row with a start must have an end too. Without times the text
    // falls back to frame numbers, such as "frames 10–25".
    if (!row.start)
        return "frames " + std::to_string(row.first) + "\xE2\x80\x93" + std::to_string(row.last);
    return timecode(*row.start) + " \xE2\x80\x93 " + timecode(*row.end);
}

// The html goes in as it stands, so callers escape its variable text first.
std::string fact(const std::string& term, const std::string& html)
{
    return "<dt>" + term + "</dt><dd>" + html + "</dd>\n";
}

// The input's own name, without its folders.
std::string nameOf(const std::string& path)
{
    // Trailing slashes are passed over. In "clips/day/" the last other character is at 8 and the
    // slash before it at 5, so three characters from 6 give "day". An empty path, or one of
    // slashes alone, comes back whole.
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path;
    const auto start = path.rfind('/', end);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    return path.substr(begin, end - begin + 1);
}

std::string header(const ReportSummary& summary)
{
    std::string html =
        "<header>\n<h1>Scenes of " + htmlEscaped(nameOf(summary.input)) + "</h1>\n<dl class=\"facts\">\n";
    html += fact("Input", "<code>" + htmlEscaped(summary.input) + "</code>");
    html += fact("Result", "<code>" + htmlEscaped(summary.result) + "</code>");
    html += fact("Frames", std::to_string(summary.frames));
    // Facts that the summary lacks are left out rather than shown blank.
    if (summary.duration)
        html += fact("Duration", timecode(*summary.duration) + " <span class=\"muted\">(" +
                                     fixed(*summary.duration, 3) + " s)</span>");
    if (summary.frame_rate)
        html += fact("Frame rate", fixed(*summary.frame_rate, 3) + " frames a second" +
                                       (summary.frame_rate_given ? " (given)" : " (on average)"));
    html += fact("Keyframes", std::to_string(summary.keyframes));
    html += fact("Classes", std::to_string(summary.classes));
    // Without a run the page shows none of the facts below. With one, an empty pipeline or
    // settings text is left out, but an empty list of overrides is shown as "none".
    if (summary.run) {
        const ReportRun& run = *summary.run;
        if (!run.pipeline.empty())
            html += fact("Pipeline", "<code>" + htmlEscaped(run.pipeline) + "</code>");
        if (!run.settings.empty())
            html += fact("Settings", "<code>" + htmlEscaped(run.settings) + "</code>");
        std::string overrides;
        for (const auto& item : run.overrides)
            overrides += "<li><code>" + htmlEscaped(item) + "</code></li>";
        html += fact("Overrides", overrides.empty() ? "none" : "<ul>" + overrides + "</ul>");
        std::string outcome = fixed(run.seconds, 3) + " s, " + htmlEscaped(run.stopped);
        if (!run.error.empty())
            outcome += ": " + htmlEscaped(run.error);
        html += fact("Run", outcome + " <span class=\"muted\">(<code>" + htmlEscaped(run.path) +
                                "</code>)</span>");
    }
    return html + "</dl>\n</header>\n";
}

// The bands of the second half put their tips to their left, so that none
// runs past the window's right edge.
std::string timeline(const std::vector<ReportScene>& scenes, const ReportColours& colours)
{
    // The total must be known before the first band is written, as each band's tip side depends on
    // it.
    std::uint64_t total = 0;
    for (const auto& scene : scenes)
        total += scene.row.frames;
    std::string html = "<nav class=\"timeline\" aria-label=\"Timeline of the scenes\">\n";
    std::uint64_t before = 0;
    for (const auto& scene : scenes) {
        const auto& row = scene.row;
        const std::string tip = "Scene " + std::to_string(row.scene) + " \xC2\xB7 " + classText(row) +
                                " \xC2\xB7 " + sceneTimes(row);
        // The test is whether the band starts past the middle; doubling avoids the rounding of
        // total / 2. Three scenes of 100 frames start at 0, 100 and 200 of 300, and only the third
        // is late, as 400 > 300.
        const bool late = 2 * before > total;
        // The style gives bands a flex basis of 0, so their widths follow flex-grow alone: a scene
        // of 300 frames gets three times the width of one of 100. The colour goes into the style
        // as it is, so the map must hold valid CSS colours.
        html += "<a class=\"band" + std::string(late ? " late" : "") + "\" href=\"#" +
                sceneAnchor(row.scene) + "\" style=\"flex-grow:" + std::to_string(row.frames) +
                ";background:" + colourOf(row, colours) + "\" aria-label=\"" + htmlEscaped(tip) +
                "\"><span class=\"tip\">" + htmlEscaped(tip) + "</span></a>\n";
        before += row.frames;
    }
    return html + "</nav>\n";
}

std::string plotSection(const ReportPlot& plot)
{
    // Marks are placed by percentages of the plot's box, so they stay on their frames when the
    // style scales the picture down. A fraction of 0.25 gives "25.000%".
    const auto percent = [](double fraction) { return fixed(100.0 * fraction, 3) + "%"; };
    std::string html = "<section id=\"detector\">\n<h2>The detector's score</h2>\n<div class=\"plot\">" +
                       image(plot.picture, "The keyframe detector's score over the frames", false) + "\n";
    for (const auto& mark : plot.marks) {
        // Made of numbers and fixed words only, so it needs no escaping below.
        const std::string tip = "Keyframe " + std::to_string(mark.frame) + ": scene " + std::to_string(mark.scene);
        // Top and height are the same for each mark and only left varies. Marks in the right half
        // open their tips leftwards, as late bands do.
        html += "<a class=\"mark" + std::string(mark.left > 0.5 ? " late" : "") + "\" href=\"#" +
                sceneAnchor(mark.scene) + "\" style=\"left:" + percent(mark.left) + ";top:" +
                percent(plot.area_top) + ";height:" + percent(plot.area_height) + "\" aria-label=\"" + tip +
                "\"><span class=\"tip\">" + tip + "</span></a>\n";
    }
    return html + "</div>\n</section>\n";
}

std::string sceneRow(const ReportScene& scene, const ReportColours& colours)
{
    const auto& row = scene.row;
    const std::string number = std::to_string(row.scene);
    std::string length = std::to_string(row.frames) + (row.frames == 1 ? " frame" : " frames");
    // As in sceneTimes, the start stands for both times here.
    if (row.start)
        length += " <span class=\"muted\">(" + fixed(*row.end - *row.start, 3) + " s)</span>";
    // The row's id is the target of the links from the other sections, and the style shades the
    // row once it is jumped to. In a narrow window the table's head is hidden and the style prints
    // each data-label before its value, so the labels should agree with the heads in sceneTable.
    std::string html = "<tr id=\"" + sceneAnchor(row.scene) + "\">";
    html += "<td class=\"number\" data-label=\"Scene\"><a href=\"#" + sceneAnchor(row.scene) + "\">" + number +
            "</a></td>";
    // The link relies on classSection writing a block with the id "class-N" for each class met in
    // the same scenes.
    html += "<td data-label=\"Class\"><span class=\"swatch\" style=\"background:" + colourOf(row, colours) +
            "\"></span>" +
            (row.class_id ? "<a href=\"#class-" + std::to_string(*row.class_id) + "\">" +
                                std::to_string(*row.class_id) + "</a>"
                          : std::string("none")) +
            "</td>";
    html += "<td class=\"number\" data-label=\"First frame\">" + std::to_string(row.first) + "</td>";
    html += "<td class=\"number\" data-label=\"Last frame\">" + std::to_string(row.last) + "</td>";
    html += "<td class=\"number\" data-label=\"Start\">" + timeText(row.start) + "</td>";
    html += "<td class=\"number\" data-label=\"End\">" + timeText(row.end) + "</td>";
    html += "<td class=\"number\" data-label=\"Length\">" + length + "</td>";
    html += "<td class=\"pictures\"><div class=\"images\">";
    // These pictures are lazy, so the browser may put off those far from view; the plot's picture
    // is not.
    for (const auto& picture : scene.images)
        html += image(picture, "Scene " + number + ", frame " + std::to_string(picture.frame), true);
    return html + "</div></td></tr>\n";
}

std::string sceneTable(const std::vector<ReportScene>& scenes, const ReportColours& colours)
{
    // The eight heads must keep the order of the eight cells that sceneRow writes.
    std::string html = "<section id=\"scenes\">\n<h2>Scenes</h2>\n<table>\n<thead><tr><th>Scene</th><th>Class</th>"
                       "<th>First frame</th><th>Last frame</th><th>Start</th><th>End</th><th>Length</th>"
                       "<th>Images</th></tr></thead>\n<tbody>\n";
    for (const auto& scene : scenes)
        html += sceneRow(scene, colours);
    return html + "</tbody>\n</table>\n</section>\n";
}

// Each class with its scenes, the class of most scenes first (of most
// frames among equals, then by number), each scene by its middle image.
std::string classSection(const std::vector<ReportScene>& scenes, const ReportColours& colours)
{
    // The pointers lead into the caller's scenes, which stay in place for the whole call, so no
    // row or picture list is copied.
    struct Class {
        std::uint64_t id = 0;
        std::uint64_t frames = 0;
        std::vector<const ReportScene*> scenes;
    };
    // The ordered map hands the classes on by rising number, which the stable sort below needs for
    // its last tie-break.
    std::map<std::uint64_t, Class> by_id;
    for (const auto& scene : scenes) {
        // Scenes without a class appear in the timeline and the table, but not in this section.
        if (!scene.row.class_id)
            continue;
        Class& entry = by_id[*scene.row.class_id];
        entry.id = *scene.row.class_id;
        entry.frames += scene.row.frames;
        entry.scenes.push_back(&scene);
    }
    std::vector<Class> classes;
    for (auto& entry : by_id)
        classes.push_back(std::move(entry.second));
    // Classes equal in both counts compare as neither before the other, so the stable sort keeps
    // them by number, where a plain sort could shuffle them. Class 2 with 3 scenes comes before
    // class 1 with 2 scenes; of two classes with 2 scenes, one of 500 frames comes before one of
    // 300.
    std::stable_sort(classes.begin(), classes.end(), [](const Class& a, const Class& b) {
        if (a.scenes.size() != b.scenes.size())
            return a.scenes.size() > b.scenes.size();
        return a.frames > b.frames;
    });

    std::string html = "<section id=\"classes\">\n<h2>Classes</h2>\n";
    if (classes.empty())
        html += "<p class=\"muted\">The result has no keyframes.</p>\n";
    for (const auto& entry : classes) {
        const std::string id = std::to_string(entry.id);
        // front() has a scene to give, as an entry is made only together with its first scene.
        html += "<div class=\"class\" id=\"class-" + id + "\">\n<h3><span class=\"swatch\" style=\"background:" +
                colourOf(entry.scenes.front()->row, colours) + "\"></span>Class " + id + " \xC2\xB7 " +
                std::to_string(entry.scenes.size()) + (entry.scenes.size() == 1 ? " scene" : " scenes") +
                " \xC2\xB7 " + std::to_string(entry.frames) + " frames</h3>\n<ul class=\"thumbs\">\n";
        for (const ReportScene* scene : entry.scenes) {
            const std::string number = std::to_string(scene->row.scene);
            html += "<li><a href=\"#" + sceneAnchor(scene->row.scene) + "\">";
            // Index size / 2 is the middle of an odd count and the later middle one of an even
            // count: 1 of three, 1 of two, 0 of one. A scene without images keeps its text link.
            if (!scene->images.empty())
                html += image(scene->images[scene->images.size() / 2], "", true); // the text names it
            html += "Scene " + number + "</a></li>\n";
        }
        html += "</ul>\n</div>\n";
    }
    return html + "</section>\n";
}

} // namespace

std::string htmlEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Each input character is replaced once and the output is not scanned again, so the
        // ampersand that begins a replacement is not escaped in turn. With both kinds of quote
        // replaced, the result fits attribute values as well as text.
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string dataUri(const std::string& type, const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string uri = "data:" + type + ";base64,";
    // Each group of three bytes, even one only begun, takes four characters: 4 bytes need (4 + 2)
    // / 3 * 4 = 8.
    uri.reserve(uri.size() + (bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // The cast comes before the shift, since a negative char would spill set bits beyond its
        // own byte.
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1)
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        uri += digits[(group >> 18) & 63];
        uri += digits[(group >> 12) & 63];
        // Missing bytes count as zero bits, and "=" stands where a character would carry no data.
        // The single byte "M" (77) gives the indexes 19 and 16, "T" and "Q", and so "TQ==".
        uri += left > 1 ? digits[(group >> 6) & 63] : '=';
        uri += left > 2 ? digits[group & 63] : '=';
    }
    return uri;
}

std::string sceneAnchor(std::uint64_t scene)
{
    // The row ids and the links to them both come from here, which keeps them in step when the
    // form changes.
    return "scene-" + std::to_string(scene);
}

// The policy in the page's head blocks scripts and outside resources, so an addition to the page
// must work by HTML and CSS alone, or the policy must change with it.
std::string reportPageText(const ReportSummary& summary, const std::vector<ReportScene>& scenes,
                           const ReportColours& colours, const boost::optional<ReportPlot>& plot)
{
    // Pictures from the page's own folder and inline ones, its own inline
    // style, and nothing else: no script, no font, no frame, no form.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' data:; "
        "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n<title>Scenes of " +
        htmlEscaped(nameOf(summary.input)) + "</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n";
    html += header(summary);
    // The timeline is a direct child of main, so its sticky position holds until main ends and it
    // stays in view over all the sections below.
    html += "<main>\n" + timeline(scenes, colours);
    if (plot)
        html += plotSection(*plot);
    html += sceneTable(scenes, colours);
    html += classSection(scenes, colours);
    return html + "</main>\n</body>\n</html>\n";
}

ReportRun readReportRun(const std::string& path)
{
    // Nothing is caught here, so an exception from readRunReport reaches the caller. The path is
    // kept beside the copied fields because the header names the report it shows.
    const RunReport report = readRunReport(path);
    ReportRun run;
    run.path = path;
    run.seconds = report.seconds;
    run.stopped = report.stopped;
    run.error = report.error;
    run.overrides = report.settings_overrides;
    run.pipeline = report.pipeline;
    run.settings = report.settings;
    return run;
}

} // namespace formats
