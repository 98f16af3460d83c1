// The exceptions of the application layer (the forms and the application
// object, forms/): an error with a message that the application shows in its
// message box, and the silent abort that ends what is running without any
// display (the project search raises it when there is nothing to run or the
// user cancelled). Both derive from std::exception, so that the script
// manager's guard turns them into engine errors like any foreign exception.

#pragma once

#include "script/runtime/ZELString.h"

#include <exception>
#include <string>

namespace MOX {

class eMOXAppException : public std::exception
{
public:
    explicit eMOXAppException(const ZEL::tZELString& message);
    const ZEL::tZELString& GetMessage() const { return Message; }
    // The message in the system's narrow code page.
    const char* what() const noexcept override { return Narrow.c_str(); }

private:
    ZEL::tZELString Message;
    std::string Narrow;
};

class eMOXAppAbort : public eMOXAppException
{
public:
    using eMOXAppException::eMOXAppException;
};

} // namespace MOX
