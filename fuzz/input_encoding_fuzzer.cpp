// Input decoding: any bytes either decode to valid UTF-8 or fail with a
// decode message at an index inside the input. UTF-16 and UTF-32 texts
// encode back to exactly the bytes they came from (a byte-order mark is a
// character of the text), UTF-8 ones are the input itself, and the first
// UTF-8 fault is where a byte-at-a-time reference finds it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_support.hpp"
#include "scanner/input_encoding.hpp"

namespace {

// The index of the first ill-formed sequence, one byte at a time, or the size.
std::size_t reference_fault_index(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        if (length == 0 || n - i < length) return i;
        std::uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < min[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return n;
}

// The code points of valid UTF-8, written as UTF-16 or UTF-32.
std::string encode_back(std::string_view text, ostrel::InputEncoding encoding) {
    using ostrel::InputEncoding;
    const bool wide = encoding == InputEncoding::Utf32BE || encoding == InputEncoding::Utf32LE;
    const bool big = encoding == InputEncoding::Utf16BE || encoding == InputEncoding::Utf32BE;
    std::string out;
    auto unit = [&](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            int shift = big ? 8 * (bytes - 1 - k) : 8 * k;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t length = ostrel::utf8::sequence_length(p[i]);
        std::uint32_t code = length == 1 ? p[i] : p[i] & (0xFF >> (length + 1));
        for (std::uint32_t k = 1; k < length; ++k) code = code << 6 | (p[i + k] & 0x3F);
        i += length;
        if (wide) {
            unit(code, 4);
        } else if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10), 2);
            unit(0xDC00 + ((code - 0x10000) & 0x3FF), 2);
        } else {
            unit(code, 2);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ostrel::fuzz::check;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t fault = reference_fault_index(bytes);
    auto checked = ostrel::check_utf8_input(bytes);
    check(checked.has_value() == (fault == size), "the UTF-8 check disagrees with the reference");
    if (!checked) check(checked.error().span.offset == fault, "the UTF-8 fault index differs from the reference");

    const ostrel::InputEncoding encoding = ostrel::detect_input_encoding(bytes);
    auto decoded = ostrel::decode_input_bytes(bytes);
    if (!decoded) {
        check(decoded.error().message.starts_with("invalid UTF-"), "a decode failure without its message");
        check(decoded.error().span.offset < size || size == 0, "a decode fault index past the input");
        return 0;
    }
    check(ostrel::utf8::is_valid(*decoded), "decoded text is not valid UTF-8");
    if (encoding == ostrel::InputEncoding::Utf8) {
        check(*decoded == bytes, "UTF-8 input changed in decoding");
    } else {
        check(encode_back(*decoded, encoding) == bytes, "decoded text does not encode back to the input");
    }
    return 0;
}
