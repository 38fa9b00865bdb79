#pragma once

#include <string>

#include "pipeline/settings.h"
#include "stage_fixture.h"

namespace testutil {

// Which setting stops the construction of a stage: "missing <key>" or
// "bad <key>", or "" when the stage is built. Keys are read in order, so the
// answer shows the order too.
template <typename StageType>
std::string failingSetting(const std::string& name, const std::string& json)
{
    try {
        makeStage<StageType>(name, json);
        return "";
    } catch (const pipeline::MissingSettingError& error) {
        return "missing " + error.key();
    } catch (const pipeline::BadSettingError& error) {
        return "bad " + error.key();
    }
}

} // namespace testutil
