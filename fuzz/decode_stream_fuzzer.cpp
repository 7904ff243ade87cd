// Plain decoder: every input decodes, or fails with a positioned error,
// under each resolver mode with the policies that add work switched on
// (duplicate and complex keys, timestamps, the YAML 1.1 comparison).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/utf8.hpp"
#include "decode/decoder.hpp"
#include "fuzz_values.hpp"

namespace {

void decode_and_check(std::string_view text, const ostrel::DecodeOptions& options) {
    auto decoded = ostrel::decode_stream(text, options);
    if (!decoded) {
        ostrel::fuzz::check(decoded.error().span.offset <= text.size(), "load error position past the end of the text");
        ostrel::fuzz::check(!decoded.error().message.empty(), "load error without a message");
        return;
    }
    for (const auto& document : decoded->documents) {
        // Every walk of the finished tree must cope with it (deep copies,
        // equality, counts): this is what conversions do next.
        ostrel::YamlValue copy = document;
        ostrel::fuzz::check(ostrel::fuzz::same_value(copy, document), "a deep copy differs from its original");
        (void)ostrel::count_value_nodes(document);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ostrel::utf8::is_valid(text)) return 0;
    using ostrel::ResolverMode;
    // YAML 1.2 core with every policy that can fail.
    decode_and_check(text, {.mode = ResolverMode::Yaml12Core,
                            .dup_error = true,
                            .reject_complex = true,
                            .timestamps = true,
                            .yaml11_warn = true});
    // YAML 1.1 with the warning policies, so duplicates do not stop the walk.
    decode_and_check(text, {.mode = ResolverMode::Yaml11, .timestamps = true, .dup_warn = true, .yaml11_warn = true});
    decode_and_check(text, {.mode = ResolverMode::PyYamlCompat, .timestamps = true, .dup_warn = true});
    return 0;
}
