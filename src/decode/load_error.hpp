// The decoder's failure record: what went wrong, where, and which kind of
// fault it is (the Python layer picks the exception class from the kind).
#pragma once

#include <cstdint>
#include <string>

#include "common/span.hpp"

namespace ostrel {

enum class LoadErrorKind : std::uint8_t {
    Syntax = 0,
    DuplicateKey = 1,
    ComplexKey = 2,
};

struct LoadError {
    std::string message;  // without position
    Span span;
    LoadErrorKind kind = LoadErrorKind::Syntax;
};

}  // namespace ostrel
