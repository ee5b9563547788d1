#pragma once

// How the library's parts report a failure: a HelperError with the text the
// installer reads through helperLastError (UTF-8 here, ANSI there).

#include <stdexcept>
#include <string>

class HelperError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of a system error number ("No such file or directory").
std::string systemErrorText(int error);
// The text of the calling thread's last system error (errno).
std::string LastSystemErrorText();

// The calling thread's last failure, in UTF-8.
void setHelperLastError(std::string text);
const std::string &helperLastErrorText();
