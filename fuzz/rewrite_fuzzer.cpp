// Round-trip writer: a document that composes is written back unedited as
// its own text; re-emitted (its roots marked modified, then every node
// marked, so that block scalars are written from their text), it reads back
// with the plain decoder to the values the text has.
//
// Tree edits: on a fresh composition of a small input, a series of aliases
// made and mapping pairs deleted, picked by a generator seeded from the
// input. A refused edit leaves the trees exactly as they were (every field
// and mark); an edit made leaves every alias that stays bound to the very
// definition it was bound to before (an alias made, to one of its name), and
// the edited stream, written out, loads with the plain decoder (unless the
// aliases made expand past its budget). The edits keep each document's alias
// ledger, and refuse an edit for an alias losing its definition exactly when,
// and by the same name as, a walk of the document says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "decode/decoder.hpp"
#include "decode/messages.hpp"
#include "fuzz_support.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/composer.hpp"
#include "nodes/node_path.hpp"
#include "nodes/scalar_key.hpp"
#include "roundtrip/alias_ledger.hpp"
#include "roundtrip/node_edits.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "support/node_dump.hpp"
#include "value/debug_render.hpp"

namespace {

// Edits are tried on inputs up to this size, this many per input; the
// paths an edit picks from are the first ones in walk order.
constexpr std::size_t kMaxEditedInput = 16 * 1024;
constexpr int kEditsPerInput = 16;
constexpr std::size_t kMaxPaths = 256;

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

// A small generator of edit choices (xorshift), seeded from the input.
class Picks {
public:
    explicit Picks(std::string_view input) {
        for (char c : input) state_ = (state_ ^ static_cast<unsigned char>(c)) * 16777619u;  // FNV-1a
        if (state_ == 0) state_ = 1;
    }
    // A number below `bound` (which is above 0).
    std::uint32_t below(std::size_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint32_t>(state_ % bound);
    }

private:
    std::uint32_t state_ = 2166136261u;
};

// The paths of the nodes that paths address below `root`, in walk order
// (a node, then a sequence's items, or each pair's key node and then its
// value where the key is a Scalar or an empty key), at most kMaxPaths of
// them.
std::vector<ostrel::NodePath> addressable_paths(const ostrel::YamlNode& root) {
    std::vector<ostrel::NodePath> paths;
    std::vector<std::pair<const ostrel::YamlNode*, ostrel::NodePath>> work;
    work.emplace_back(&root, ostrel::NodePath());
    while (!work.empty() && paths.size() < kMaxPaths) {
        auto [node, path] = std::move(work.back());
        work.pop_back();
        std::vector<std::pair<const ostrel::YamlNode*, ostrel::NodePath>> below;
        if (node->is(ostrel::NodeType::Sequence)) {
            for (std::uint32_t i = 0; i < node->items().size(); ++i) {
                ostrel::NodePath step = path;
                step.emplace_back(std::in_place_type<ostrel::IndexSegment>, i);
                below.emplace_back(&node->items()[i], std::move(step));
            }
        } else if (node->is(ostrel::NodeType::Mapping)) {
            for (std::size_t i = 0; i < node->pairs().size(); ++i) {
                const ostrel::NodePair& pair = node->pairs()[i];
                const std::optional<ostrel::KeyName> name = ostrel::key_name(pair.key);
                if (!name) continue;
                const std::string text(name->text);
                const std::uint32_t rank = ostrel::key_rank(*node, i);
                ostrel::NodePath key_step = path;
                key_step.push_back(ostrel::KeyNodeSegment{text, rank, name->alias_key});
                below.emplace_back(&pair.key, std::move(key_step));
                ostrel::NodePath value_step = path;
                value_step.push_back(ostrel::KeySegment{text, rank, name->alias_key});
                below.emplace_back(&pair.value, std::move(value_step));
            }
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it) work.push_back(std::move(*it));
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string dumped(const ostrel::YamlNode& root) {
    return ostrel::dump_yaml_node(root, ostrel::NodeDumpOptions{.offsets = true});
}

// Where a node stands in the loaded text: its offset and end offset. An
// edit moves no node's text, and an alias made takes the place of the node
// it replaced.
using Place = std::pair<std::uint32_t, std::uint32_t>;

Place place_of(const ostrel::YamlNode& node) { return {node.span.offset, node.end_offset}; }

// For every alias below `root` but `except`, by its place, the place of the
// definition it is bound to (none: unbound). None when two aliases share a
// place, which then tells nothing.
using BindingsByPlace = std::map<Place, std::optional<Place>>;
std::optional<BindingsByPlace> bindings_by_place(const ostrel::YamlNode& root, const ostrel::YamlNode* except) {
    const ostrel::AliasBindings bindings = ostrel::AliasBindings::of_document(root);
    BindingsByPlace by_place;
    std::vector<const ostrel::YamlNode*> work{&root};
    while (!work.empty()) {
        const ostrel::YamlNode* node = work.back();
        work.pop_back();
        if (node->is(ostrel::NodeType::Alias) && node != except) {
            const ostrel::YamlNode* definition = bindings.definition(*node);
            const auto bound = definition ? std::optional(place_of(*definition)) : std::nullopt;
            if (!by_place.emplace(place_of(*node), bound).second) return std::nullopt;
        } else if (node->is(ostrel::NodeType::Sequence)) {
            for (const auto& item : node->items()) work.push_back(&item);
        } else if (node->is(ostrel::NodeType::Mapping)) {
            for (const auto& pair : node->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
    return by_place;
}

// One edit of `root`: an alias made at one of `paths`, of a name defined
// in the document (now and then of one that is not), or one to three pairs
// of a mapping deleted.
// An edit that the trees, keeping the document's ledger, made or refused
// for `reason`: the walk of the document, asked before it, says whether an
// alias would lose its definition (`losing`), and by which name.
void check_losing(const ostrel::EditResult& result, ostrel::EditRefusal::Reason reason,
                  const std::optional<std::string>& losing, const std::string& what) {
    if (result) {
        ostrel::fuzz::check(!losing, "an edit made took an alias's definition", what);
    } else if (result.error().reason == reason) {
        ostrel::fuzz::check(losing && result.error().name == *losing,
                            "the ledger and the walk disagree on an alias losing its definition", what);
    }
}

void edit_once(ostrel::YamlNode& root, ostrel::AliasLedger& aliases, Picks& picks) {
    const std::vector<ostrel::NodePath> paths = addressable_paths(root);
    const ostrel::NodePath& path = paths[picks.below(paths.size())];
    ostrel::YamlNode* node = ostrel::walk_path(root, path);
    ostrel::fuzz::check(node != nullptr, "a path of the walk leads nowhere");
    const std::string before = dumped(root);
    const auto bound_before = bindings_by_place(root, nullptr);
    const ostrel::YamlNode* made = nullptr;
    std::string what;
    ostrel::EditResult result;
    std::size_t pairs_before = 0;
    std::size_t deleted = 0;
    const auto anchors = ostrel::list_anchor_definitions(root);
    if (picks.below(2) == 0 && (!anchors.empty() || picks.below(8) == 0)) {
        const std::string name =
            anchors.empty() || picks.below(8) == 0 ? std::string("none") : anchors[picks.below(anchors.size())].first;
        what = "make_alias_at *" + name;
        const ostrel::Removal replaced{node, ostrel::Removal::Scope::Subtree};
        const auto losing = ostrel::alias_losing_definition(root, std::span(&replaced, 1));
        result = ostrel::make_alias_at(root, path, name, &aliases);
        check_losing(result, ostrel::EditRefusal::Reason::AliasReplacesAnchor, losing, what + "\n" + before);
        if (result) {
            made = node;
            const ostrel::YamlNode* definition = ostrel::AliasBindings::of_document(root).definition(*node);
            ostrel::fuzz::check(node->is(ostrel::NodeType::Alias) && definition && definition->anchor == name,
                                "the alias made is not bound to its name", before);
        }
    } else {
        if (!node->is(ostrel::NodeType::Mapping) || node->pairs().empty()) return;
        pairs_before = node->pairs().size();
        std::vector<std::size_t> positions;
        const std::uint32_t wanted = 1 + picks.below(3);
        for (std::uint32_t i = 0; i < wanted; ++i) positions.push_back(picks.below(pairs_before));
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        deleted = positions.size();
        // Earlier deletions may have left holes: the pairs are named by slot.
        std::vector<std::size_t> slots;
        for (std::size_t position : positions) slots.push_back(node->pairs().slot_of(position));
        what = "delete_pairs";
        std::vector<ostrel::Removal> removals;
        for (std::size_t slot : slots) {
            removals.push_back({&node->pairs().in_slot(slot).key, ostrel::Removal::Scope::Subtree});
            removals.push_back({&node->pairs().in_slot(slot).value, ostrel::Removal::Scope::Subtree});
        }
        const auto losing = ostrel::alias_losing_definition(root, removals);
        result = ostrel::delete_pairs(root, *node, slots, &aliases);
        check_losing(result, ostrel::EditRefusal::Reason::DanglingAlias, losing, what + "\n" + before);
        if (result) {
            ostrel::fuzz::check(node->pairs().size() == pairs_before - deleted, "delete_pairs kept pairs", before);
        }
    }
    if (!result) {
        ostrel::fuzz::check(result.error().reason != ostrel::EditRefusal::Reason::StaleNode,
                            "a live path was refused as stale", what + "\n" + before);
        ostrel::fuzz::check(dumped(root) == before, "a refused edit changed the trees",
                            what + "\n" + before + "----\n" + dumped(root));
        return;
    }
    const auto bound_after = bindings_by_place(root, made);
    if (!bound_before || !bound_after) return;
    for (const auto& [alias, definition] : *bound_after) {
        const auto found = bound_before->find(alias);
        ostrel::fuzz::check(found != bound_before->end() && found->second == definition,
                            "an edit made bound an alias to another definition", what + "\n" + before);
    }
}

// Edits of a fresh composition of `input`; the written result loads.
void check_edits(std::string_view input) {
    if (input.size() > kMaxEditedInput) return;
    ostrel::DocumentPayload payload;
    payload.text = std::make_unique<const std::string>(input);
    auto roots = ostrel::parse_roundtrip_documents(*payload.text);
    if (!roots || roots->empty()) return;
    payload.documents = std::move(*roots);
    payload.source = true;
    payload.edited = true;
    Picks picks(input);
    for (int n = 0; n < kEditsPerInput; ++n) {
        const std::size_t index = picks.below(payload.documents.size());
        edit_once(payload.documents[index], payload.aliases_of(index), picks);
    }
    const std::string written = ostrel::render_documents(payload).str();
    auto reread = ostrel::decode_stream(written, ostrel::DecodeOptions{});
    ostrel::fuzz::check(reread || reread.error().message == ostrel::decode_messages::kAliasBomb,
                        "the edited text does not load",
                        std::string(input) + "\n----\n" + written + "\n----\n" +
                            (reread ? std::string() : reread.error().message));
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
    check_edits(input);
    return 0;
}
