// Composer: every input composes into node trees (with comments attached)
// or fails with a positioned error, and it fails exactly when the plain
// decoder does, with the same message and position. The one exception is
// the decoder's alias budget: the composer copies no aliases, so a text the
// decoder refuses only for "document expands to too many nodes" composes.
// Composed trees have their positions inside the text and copy to equal
// dumps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "decode/decoder.hpp"
#include "decode/messages.hpp"
#include "fuzz_support.hpp"
#include "nodes/composer.hpp"
#include "support/node_dump.hpp"

namespace {

void check_positions(const ostrel::YamlNode& root, std::size_t size) {
    std::vector<const ostrel::YamlNode*> work{&root};
    while (!work.empty()) {
        const ostrel::YamlNode* node = work.back();
        work.pop_back();
        ostrel::fuzz::check(node->span.offset <= size && node->end_offset <= size, "node position past the text");
        if (node->is(ostrel::NodeType::Sequence)) {
            for (const auto& item : node->items()) work.push_back(&item);
        } else if (node->is(ostrel::NodeType::Mapping)) {
            for (const auto& pair : node->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ostrel::utf8::is_valid(text)) return 0;
    auto composed = ostrel::parse_roundtrip_documents(text);
    auto decoded = ostrel::decode_stream(text, ostrel::DecodeOptions{});
    const std::string_view alias_bomb = ostrel::decode_messages::kAliasBomb;

    if (!composed) {
        const auto& error = composed.error();
        ostrel::fuzz::check(error.span.offset <= size, "compose error position past the end of the text");
        ostrel::fuzz::check(!decoded.has_value(), "composed nothing, but the plain decoder decodes", error.message);
        if (decoded.error().message != alias_bomb) {
            ostrel::fuzz::check(decoded.error().message == error.message && decoded.error().span == error.span,
                                "the composer and the plain decoder fail differently",
                                error.message + " / " + decoded.error().message);
        }
        return 0;
    }
    if (!decoded) {
        ostrel::fuzz::check(decoded.error().message == alias_bomb, "composed, but the plain decoder fails",
                            decoded.error().message);
    } else {
        ostrel::fuzz::check(composed->size() == decoded->documents.size(),
                            "the composer and the plain decoder count different documents");
    }
    for (const ostrel::YamlNode& root : *composed) {
        check_positions(root, size);
        ostrel::YamlNode copy = ostrel::copy_yaml_node(root);
        ostrel::fuzz::check(ostrel::dump_yaml_node(copy) == ostrel::dump_yaml_node(root),
                            "a deep copy dumps differently from its original");
    }
    return 0;
}
