// The exceptions of the database layer. Messages are code page 950 bytes.
#pragma once

#include <stdexcept>
#include <string>

// The base of every error the program reports; the error box shows what().
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // The class name shown in the start-up report ("Exception EDatabaseError in module ...").
    virtual const char* ClassName() const { return "Exception"; }
};

class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const override { return "EDatabaseError"; }
};

// A driver or server failure ("dbExpress Error: ..." CR LF "SQL Server Error: ...").
class ESQLError : public EDatabaseError {
  public:
    using EDatabaseError::EDatabaseError;
    const char* ClassName() const override { return "EDatabaseError"; }
};

// "'%s' is not a valid integer value".
class EConvertError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const override { return "EConvertError"; }
};

// The silent abort: ends a handler and shows nothing.
class EAbort : public Exception {
  public:
    EAbort() : Exception("Operation aborted") {}
    const char* ClassName() const override { return "EAbort"; }
};

// Raises EDatabaseError with "<component>: <message>", or just the message without a name.
[[noreturn]] void DatabaseError(const std::string& message, const std::string& componentName = {});
