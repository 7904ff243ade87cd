// Writers: whatever the decoder makes of the input is written as YAML under
// options taken from the input's last two bytes, and what is written must
// read back as the same tree. Trees with tags that the Python encoder would
// refuse, or that name a "%TAG" handle, are skipped: dumps never hands the
// writer the first, and the second cannot load without a directive. The JSON
// writer's text must load as YAML 1.2 (JSON is a subset of it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "decode/decoder.hpp"
#include "encode/json_writer.hpp"
#include "encode/tag_text.hpp"
#include "encode/yaml_writer.hpp"
#include "fuzz_values.hpp"
#include "value/debug_render.hpp"

namespace {

using namespace ostrel;

// A tag that the encoder accepts and that reads back without a "%TAG"
// directive: "!h!x" names a handle, which only a directive can declare, and
// the writer writes none.
bool tag_reads_back(std::string_view tag) {
    if (!validate_tag_text(tag)) return false;
    if (tag.size() >= 2 && tag[1] != '!' && tag[1] != '<' && tag.find('!', 1) != std::string_view::npos) return false;
    return true;
}

bool tags_are_writable(const YamlValue& root) {
    bool ok = true;
    fuzz::for_each_node(root, [&](const YamlValue& v) {
        if (v.is(ValueKind::Tagged) && !tag_reads_back(v.tagged().tag.view())) ok = false;
    });
    return ok;
}

// JSON leaves DEL and the C1 controls unescaped, as JSON allows; YAML
// refuses them in a stream, so such a text cannot be read back as YAML.
bool has_yaml_disallowed_chars(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
        }
    }
    return false;
}

EmitOptions options_from(std::uint8_t a, std::uint8_t b) {
    static constexpr std::uint32_t kWidths[] = {0, 0, 1, 8, 20, 40, 80, 1000};
    EmitOptions o;
    o.indent = (a & 1) ? 4 : 2;
    o.flow_style = a & 2;
    o.indentless_sequences = a & 4;
    o.prefer_double_quotes = !(a & 8);
    o.sort_keys = a & 16;
    o.explicit_start = a & 32;
    o.explicit_end = a & 64;
    o.null_style = static_cast<NullStyle>(b % 3);
    o.width = kWidths[(b >> 2) & 7];
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t a = data[size - 1];
    std::uint8_t b = data[size - 2];
    std::string_view text(reinterpret_cast<const char*>(data), size - 2);
    if (!utf8::is_valid(text)) return 0;
    ResolverMode mode = static_cast<ResolverMode>((b >> 5) % 3);
    // Timestamps stay strings: dumps never gives the writer a Timestamp
    // value (dates reach it as ISO text).
    DecodeOptions read{.mode = mode};
    auto decoded = decode_stream(text, read);
    if (!decoded) return 0;
    EmitOptions options = options_from(a, b);
    options.resolver_mode = mode;
    for (auto& document : decoded->documents) {
        if (!tags_are_writable(document)) continue;
        auto written = write_yaml_document(document, options);
        if (!written) {
            fuzz::check(written.error().message == kTagWrapsTagMessage, "the YAML writer refused a tree",
                        written.error().message);
            continue;
        }
        std::string yaml = written->str();
        auto reread = decode_stream(yaml, read);
        if (!reread) {
            fuzz::fail("written YAML does not load back",
                       yaml + "\n---- error: " + reread.error().message + " at line " +
                           std::to_string(reread.error().span.line + 1) + ", column " +
                           std::to_string(reread.error().span.column + 1));
        }
        fuzz::check(reread->documents.size() == 1, "written YAML loads back as other than one document", yaml);
        YamlValue expected = document;
        if (options.sort_keys) fuzz::sort_all_mappings(expected);
        fuzz::check(
            fuzz::same_value(reread->documents[0], expected), "written YAML loads back different",
            yaml + "\n---- from: " + debug_render(expected) + "\n---- got:  " + debug_render(reread->documents[0]));

        ByteBuffer json;
        JsonOptions json_options{(a & 128) ? 2u : 0u, options.sort_keys};
        if (write_json(json, document, json_options) && !has_yaml_disallowed_chars(json.view())) {
            auto json_read = decode_stream(json.view(), DecodeOptions{});
            if (!json_read) {
                fuzz::fail("written JSON does not load as YAML 1.2",
                           json.str() + "\n---- error: " + json_read.error().message + " at line " +
                               std::to_string(json_read.error().span.line + 1) + ", column " +
                               std::to_string(json_read.error().span.column + 1));
            }
            fuzz::check(json_read->documents.size() == 1, "written JSON loads as other than one document", json.view());
        }
    }
    return 0;
}
