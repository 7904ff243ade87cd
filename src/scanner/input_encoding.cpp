/*
 * Turns raw input bytes into the UTF-8 text the scanner reads. detect_input_encoding picks an
 * encoding from a byte-order mark or from zero bytes in the first four. decode_input_bytes then
 * hands the bytes to the UTF-16 or UTF-32 decoder, or validates UTF-8 and copies it. Every failure
 * is a ScanError from input_fault with file, line and column 0 and the faulting byte index as its
 * offset.
 */
#include "scanner/input_encoding.hpp"

#include "common/utf8.hpp"
#include "scanner/messages.hpp"

namespace ostrel {

namespace msg = scanner_messages;

namespace {

std::uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

std::unexpected<ScanError> input_fault(std::string message, std::size_t index) {
    return std::unexpected(ScanError{std::move(message), Span{0, 0, 0, static_cast<std::uint32_t>(index)}});
}

}  // namespace

InputEncoding detect_input_encoding(std::string_view bytes) noexcept {
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t i) { return byte_at(bytes, i); };
    // The UTF-32 marks are tested before the UTF-16 ones because the UTF-32LE mark FF FE 00 00
    // also begins with the UTF-16LE mark FF FE.
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) return InputEncoding::Utf32BE;
    if (n >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) return InputEncoding::Utf32LE;
    if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) return InputEncoding::Utf16BE;
    if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) return InputEncoding::Utf16LE;
    // Without a mark, three leading zeros mean UTF-32BE, as in 00 00 00 41 for "A". Three zeros
    // after the first byte mean UTF-32LE.
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00) return InputEncoding::Utf32BE;
    if (n >= 4 && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00) return InputEncoding::Utf32LE;
    // A single zero byte first (00 41) means UTF-16BE, and a zero second means UTF-16LE.
    if (n >= 2 && at(0) == 0x00) return InputEncoding::Utf16BE;
    if (n >= 2 && at(1) == 0x00) return InputEncoding::Utf16LE;
    // Input shorter than two bytes, or with no zero byte in the spots tested, is read as UTF-8.
    return InputEncoding::Utf8;
}

std::expected<void, ScanError> check_utf8_input(std::string_view bytes) {
    if (std::optional<utf8::Fault> fault = utf8::first_fault(bytes))
        return input_fault(fault->incomplete ? fill_message(msg::kIncompleteUtf8, {std::to_string(fault->index)})
                                             : fill_message(msg::kInvalidUtf8, {std::to_string(fault->length),
                                                                                std::to_string(fault->index)}),
                           fault->index);
    return {};
}

std::expected<std::string, ScanError> decode_utf16_input(std::string_view bytes, bool big_endian) {
    const std::size_t n = bytes.size();
    // An odd length fails before anything is decoded, so its offset is 0.
    if (n % 2 != 0) return input_fault(std::string(msg::kUtf16OddLength), 0);
    auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t a = byte_at(bytes, i), b = byte_at(bytes, i + 1);
        // Bytes 12 34 give 0x1234 in big-endian order and 0x3412 in little-endian order.
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(n / 2);
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A low surrogate first, or a high surrogate in the last unit (no unit follows), is
            // unpaired. The offset is that unit's index.
            if (unit >= 0xDC00 || i + 2 >= n) return input_fault(std::string(msg::kUtf16UnpairedSurrogate), i);
            const std::uint32_t next = unit_at(i + 2);
            if (next < 0xDC00 || next > 0xDFFF) return input_fault(std::string(msg::kUtf16UnpairedSurrogate), i);
            // D83D followed by DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
            unit = 0x10000 + (unit - 0xD800) * 1024 + (next - 0xDC00);
            // Together with the loop's own step, this moves past both units of the pair.
            i += 2;
        }
        utf8::append_code_point(out, unit);
    }
    return out;
}

std::expected<std::string, ScanError> decode_utf32_input(std::string_view bytes, bool big_endian) {
    const std::size_t n = bytes.size();
    if (n % 4 != 0) return input_fault(std::string(msg::kUtf32OddLength), 0);
    std::string out;
    out.reserve(n / 4);
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // For little-endian the bytes are taken last to first, so the same shift-and-or builds
            // the value either way.
            const std::uint32_t b = byte_at(bytes, big_endian ? i + k : i + 3 - k);
            code = code << 8 | b;
        }
        // Values past 0x10FFFF and the surrogate range fail, with the offset at the start of the
        // four bytes.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return input_fault(std::string(msg::kUtf32NotScalarValue), i);
        utf8::append_code_point(out, code);
    }
    return out;
}

std::expected<std::string, ScanError> decode_input_bytes(std::string_view bytes) {
    switch (detect_input_encoding(bytes)) {
        case InputEncoding::Utf32BE: return decode_utf32_input(bytes, true);
        case InputEncoding::Utf32LE: return decode_utf32_input(bytes, false);
        case InputEncoding::Utf16BE: return decode_utf16_input(bytes, true);
        case InputEncoding::Utf16LE: return decode_utf16_input(bytes, false);
        case InputEncoding::Utf8: break;
    }
    if (auto checked = check_utf8_input(bytes); !checked) return std::unexpected(std::move(checked.error()));
    // Valid UTF-8 is copied as is, byte-order mark included.
    return std::string(bytes);
}

}  // namespace ostrel
