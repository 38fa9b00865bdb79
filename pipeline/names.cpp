/*
 * Finds the candidate with the smallest edit distance to a name, comparing in lower case, and
 * returns it in its own spelling if the distance is small enough.
 */
#include "pipeline/names.h"

#include <algorithm>
#include <cctype>

namespace pipeline {

namespace {

std::string lowerCase(std::string text)
{
    // The cast matters: tolower is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row is enough: after step i, row[j] is the distance from the first i letters of a to the
    // first j of b. Two swapped letters cost 2, as in "blur" and "blru".
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The part after a namespace, as in "vision::SmoothImageStage".
std::string withoutNamespace(const std::string& name)
{
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

} // namespace

std::string nearestName(const std::string& name, const std::vector<std::string>& candidates)
{
    const std::string wanted = lowerCase(withoutNamespace(name));
    std::string best;
    std::size_t best_distance = 0;
    for (const auto& candidate : candidates) {
        const std::size_t distance = editDistance(wanted, lowerCase(candidate));
        // On a tie the earlier candidate stays.
        if (best.empty() || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    // A slip of a few letters, not another word altogether.
    const std::size_t tolerance = std::max<std::size_t>(2, wanted.size() / 4);
    // The tolerance is 2 for names under 12 letters; 16 letters allow 4.
    return !best.empty() && best_distance <= tolerance ? best : "";
}

} // namespace pipeline
