#pragma once

#include <string>
#include <vector>

#include "formats/text_lines.h"

namespace formats {

// A trace may start with lines of notes before its header, each starting
// with "#", as CSV readers that take comments skip them: the settings a
// run was given on the command line, one line each, as
// "# --set ProcessTracksStage.weighting=5". A run without any writes none,
// so its trace stays as it always was.
std::string traceNoteLines(const std::vector<std::string>& settings_overrides);

// The first line after the notes, the header if the trace has one; false
// when the file ends first.
bool nextAfterNotes(TextLines& in, std::string& line);

} // namespace formats
