// Round-trip writer: a document that composes is written back unedited as
// its own text; re-emitted (its roots marked modified, then every node
// marked, so that block scalars are written from their text), it reads back
// with the plain decoder to the values the text has.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "decode/decoder.hpp"
#include "fuzz_support.hpp"
#include "nodes/composer.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "value/debug_render.hpp"

namespace {

std::string rendered_values(const ostrel::DecodedStream& stream) {
    std::string out;
    for (const ostrel::YamlValue& document : stream.documents) out += ostrel::debug_render(document) + "\n";
    return out;
}

void mark_all(ostrel::YamlNode& root) {
    std::vector<ostrel::YamlNode*> work{&root};
    while (!work.empty()) {
        ostrel::YamlNode* node = work.back();
        work.pop_back();
        node->comments.modified = true;
        if (node->is(ostrel::NodeType::Sequence)) {
            for (auto& item : node->items()) work.push_back(&item);
        } else if (node->is(ostrel::NodeType::Mapping)) {
            for (auto& pair : node->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!ostrel::utf8::is_valid(input)) return 0;
    auto decoded = ostrel::decode_stream(input, ostrel::DecodeOptions{});
    if (!decoded) return 0;  // the compose target checks that both refuse alike
    const std::string expected = rendered_values(*decoded);

    ostrel::DocumentPayload payload;
    payload.text = std::make_unique<const std::string>(input);
    auto roots = ostrel::parse_roundtrip_documents(*payload.text);
    if (!roots) return 0;
    payload.documents = std::move(*roots);
    payload.source = true;
    ostrel::fuzz::check(ostrel::render_documents(payload).view() == input, "unedited, the text is not given back");

    payload.edited = true;
    for (int pass = 0; pass < 2; ++pass) {
        for (ostrel::YamlNode& root : payload.documents) {
            if (pass == 0) {
                root.comments.modified = true;
            } else {
                mark_all(root);
            }
        }
        const std::string written = ostrel::render_documents(payload).str();
        auto reread = ostrel::decode_stream(written, ostrel::DecodeOptions{});
        ostrel::fuzz::check(reread.has_value(), "the re-emitted text does not load",
                            written + "\n----\n" + (reread ? std::string() : reread.error().message));
        ostrel::fuzz::check(rendered_values(*reread) == expected, "the re-emitted text loads to other values",
                            std::string(input) + "\n----\n" + written);
    }
    return 0;
}
