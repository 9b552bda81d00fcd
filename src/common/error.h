// The one exception family of the system. Its text is exactly what the log
// and the window show, so messages are written for people, with the values.
#pragma once

#include <stdexcept>
#include <string>

namespace vyn {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vyn
