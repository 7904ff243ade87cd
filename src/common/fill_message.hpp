// Messages are templates in each subsystem's table (scanner/messages.hpp,
// decode/messages.hpp, encode/messages.hpp, ffi/messages.hpp), with "{}"
// where the particulars go; this fills them in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ostrel {

// The template with each "{}" replaced by the next argument, in order.
inline std::string fill_message(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(tmpl.size() + 32);
    auto arg = args.begin();
    std::size_t pos = 0;
    while (pos < tmpl.size()) {
        std::size_t hole = tmpl.find("{}", pos);
        if (hole == std::string_view::npos || arg == args.end()) break;
        out.append(tmpl.substr(pos, hole - pos));
        out.append(*arg++);
        pos = hole + 2;
    }
    out.append(tmpl.substr(pos));
    return out;
}

// Upper-case hexadecimal with at least `min_digits` digits ("00E9").
inline std::string hex_upper(std::uint32_t value, int min_digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out;
    for (int i = n; i < min_digits; ++i) out += '0';
    while (n > 0) out += buf[--n];
    return out;
}

}  // namespace ostrel
