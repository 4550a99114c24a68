#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace dravik::test {

// XDG_STATE_HOME set to a fresh folder for the object's life, so that the history and the logs
// the programs it starts keep there never land in the user's home.
class StateHome {
public:
    StateHome() {
        if (const char* previous = std::getenv(Variable)) {
            Previous = previous;
        }
        ::setenv(Variable, Folder.Path.c_str(), 1);
    }
    ~StateHome() {
        if (Previous) {
            ::setenv(Variable, Previous->c_str(), 1);
        } else {
            ::unsetenv(Variable);
        }
    }
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

    std::string History() const { return Folder.Path + "/dravik_conf/history"; }

private:
    static constexpr const char* Variable = "XDG_STATE_HOME";
    TTempFolder Folder;
    std::optional<std::string> Previous;
};

} // namespace dravik::test
