// An environment variable set for one test, and put back afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace yq::test {

// Sets the variable, or with an empty value removes it.
inline void set_variable(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
#endif
}

class Variable {
  public:
    Variable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        set_variable(name, value);
    }
    ~Variable() { set_variable(name_, old_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
    std::string old_;
};

} // namespace yq::test
