#pragma once

#include <string>
#include <vector>

namespace pipeline {

// The candidate closest to `name`, letter case aside and a namespace before
// `name` dropped, when it is close enough to be what was meant (a slip of a
// few letters); empty otherwise. Used for stage names and settings keys.
std::string nearestName(const std::string& name, const std::vector<std::string>& candidates);

} // namespace pipeline
