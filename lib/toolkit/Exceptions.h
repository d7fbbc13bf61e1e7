// The library's exceptions. what() is the whole message a user reads.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A window definition that is malformed or does not fit the classes it names.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A resource that the program needs is not carried with it.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// Misuse of a component: a duplicate or invalid name, an owner loop.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's state does not allow, such as making a visible form modal.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
