#include "helpererror.h"

#include <cerrno>
#include <cstring>

namespace {

thread_local std::string lastHelperError;

} // namespace

std::string systemErrorText(int error)
{
    char buffer[256];
    // The GNU form: the text may or may not be in buffer.
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

std::string LastSystemErrorText()
{
    return systemErrorText(errno);
}

void setHelperLastError(std::string text)
{
    lastHelperError = std::move(text);
}

const std::string &helperLastErrorText()
{
    return lastHelperError;
}
