/*
 * Changes an environment variable for a scope and puts its earlier state back on destruction,
 * unsetting it if it was unset.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tekstush {

// Sets or clears one environment variable for the lifetime of the object.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        // Copied before the change, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Not a copy: the string must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tekstush
