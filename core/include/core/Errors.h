// The base of every error the system reports to its user. Each layer derives
// its own kinds from it; every one carries the text the user sees (UTF-8),
// which the front ends show as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

// what() is the user's message.
class ETscError : public std::runtime_error {
public:
    explicit ETscError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

}  // namespace core
