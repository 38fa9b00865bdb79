#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include <boost/optional.hpp>

namespace testutil {

// Sets or removes environment variables for one scope and puts the old
// values back afterwards, so that tests sharing a process do not leak
// settings into each other.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // An empty optional removes the variable.
    void set(const std::string& name, const boost::optional<std::string>& value)
    {
        if (saved.find(name) == saved.end()) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? boost::optional<std::string>(old) : boost::none;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, boost::optional<std::string>> saved;
};

// No window system for the scope: stages that would show a window stay
// silent and never wait for a key.
class Headless {
public:
    Headless()
    {
        environment.set("DISPLAY", boost::none);
        environment.set("WAYLAND_DISPLAY", boost::none);
    }

private:
    ScopedEnvironment environment;
};

} // namespace testutil
