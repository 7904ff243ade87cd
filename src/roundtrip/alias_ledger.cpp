#include "roundtrip/alias_ledger.hpp"

#include <cstdint>
#include <new>
#include <vector>

#include "nodes/alias_bindings.hpp"
#include "nodes/tree_walk.hpp"

namespace ostrel {

namespace {

// Where the id of the anchor that `bound` names is kept (beside its
// text). Bindings point into the document's tree, which is the ledger's to
// change.
std::uint32_t& anchor_id_of(AliasBindings::BoundAnchor bound) {
    auto& node = const_cast<YamlNode&>(*bound.node);
    return bound.on_directive ? node.source->marks.edit().anchor_id : node.anchor_id;
}

// What an edit takes away, as far as bindings go: the anchors and the
// aliases.
struct Taken {
    struct Anchor {
        const YamlNode* node;
        bool on_directive;  // the anchor written on the directive that produced `node`, not its own
        std::uint32_t id() const noexcept { return on_directive ? node->source->marks->anchor_id : node->anchor_id; }
        const std::string& name() const noexcept { return on_directive ? *node->source->marks->anchor : *node->anchor; }
    };
    std::vector<Anchor> anchors;
    std::vector<const YamlNode*> aliases;
};

// The anchors and aliases that `removals` take away, by the rules of
// alias_losing_definition.
Taken taken_by(std::span<const Removal> removals) {
    Taken taken;
    for (const Removal& removal : removals) {
        const YamlNode& top = *removal.node;
        if (removal.scope == Removal::Scope::Anchor) {
            if (top.anchor) taken.anchors.push_back({&top, false});
            continue;
        }
        for_each_node(top, [&](const YamlNode& n) {
            if (n.is(NodeType::Alias)) {
                taken.aliases.push_back(&n);
                return;
            }
            // A value replaced in place keeps the anchor written where it
            // stands: a directive's result leaves its content's anchor.
            const bool stays = &n == &top && removal.scope == Removal::Scope::Content;
            if (n.anchor && (!stays || n.source)) taken.anchors.push_back({&n, false});
            if (directive_anchor(n) && !stays) taken.anchors.push_back({&n, true});
        });
    }
    return taken;
}

constexpr std::uint32_t kLastId = UINT32_MAX;

}  // namespace

bool AliasLedger::may_hold_aliases(YamlNode& root) {
    if (!read_) read_document(root);
    return aliases_ != 0;
}

void AliasLedger::read_document(YamlNode& root) {
    anchor_of_.clear();
    bound_.clear();
    aliases_ = 0;
    last_id_ = 0;
    if (ids_may_stand_) {
        // None is to be met twice: an id left on a node could be one this
        // reading hands out.
        for_each_node(root, [](YamlNode& n) {
            n.anchor_id = 0;
            if (n.source && n.source->marks->anchor_id != 0) n.source->marks.edit().anchor_id = 0;
            if (auto* alias = std::get_if<AliasContent>(&n.kind)) alias->id = 0;
        });
    }
    // A reading that stops half-way leaves ids behind too.
    ids_may_stand_ = true;
    names_read_ = false;
    if (has_alias_within(root)) {
        const AliasBindings bindings = AliasBindings::of_document(root);
        aliases_ = static_cast<std::uint32_t>(bindings.alias_count());
        // The bindings point into `root`, which is ours to change.
        bindings.for_each_binding([&](const YamlNode& alias, AliasBindings::BoundAnchor bound) {
            bind(const_cast<YamlNode&>(alias), bound);
        });
    }
    read_ = true;
    ++reads_;
}

void AliasLedger::bind(YamlNode& alias, AliasBindings::BoundAnchor bound) {
    std::uint32_t& anchor = anchor_id_of(bound);
    if (anchor == 0) anchor = ++last_id_;
    std::uint32_t& id = std::get<AliasContent>(alias.kind).id;
    id = ++last_id_;
    anchor_of_.emplace(id, anchor);
    ++bound_[anchor];
}

std::optional<std::string> AliasLedger::alias_losing_definition(YamlNode& root, std::span<const Removal> removals) {
    const Taken taken = taken_by(removals);
    // Reading the document gives the ids: asked only now.
    if (taken.anchors.empty() || !may_hold_aliases(root)) return std::nullopt;
    // Aliases that go with the anchors they are bound to lose nothing.
    std::unordered_map<std::uint32_t, std::uint32_t> going;
    for (const YamlNode* alias : taken.aliases) {
        if (auto anchor = anchor_of(std::get<AliasContent>(alias->kind).id)) ++going[*anchor];
    }
    const std::string* losing = nullptr;
    for (const Taken::Anchor& anchor : taken.anchors) {
        const std::uint32_t id = anchor.id();
        if (id == 0) continue;
        const auto stays = going.find(id);
        if (bound_count(id) <= (stays == going.end() ? 0 : stays->second)) continue;
        // An alias is bound by its name: the anchor's. Which of two names
        // comes first is the document's order, which only a walk knows.
        if (losing && *losing != anchor.name()) return ostrel::alias_losing_definition(root, removals);
        losing = &anchor.name();
    }
    if (!losing) return std::nullopt;
    return *losing;
}

void AliasLedger::read_names(YamlNode& root) {
    if (!read_) read_document(root);
    named_.clear();
    anchor_names_.clear();
    for_each_node(root, [&](const YamlNode& n) {
        if (n.is(NodeType::Alias)) ++named_[std::string(n.alias_name().view())];
        if (n.anchor) anchor_names_.emplace(*n.anchor);
        if (const std::string* on_directive = directive_anchor(n)) anchor_names_.emplace(*on_directive);
    });
    names_read_ = true;
}

bool AliasLedger::holds_alias_named(YamlNode& root, std::string_view name) {
    if (!read_ || !names_read_) read_names(root);
    return named_.find(name) != named_.end();
}

bool AliasLedger::may_hold_anchor_named(YamlNode& root, std::string_view name) {
    if (!read_ || !names_read_) read_names(root);
    return anchor_names_.find(name) != anchor_names_.end();
}

void AliasLedger::anchor_set(std::string_view name) noexcept {
    if (!read_ || !names_read_) return;
    try {
        anchor_names_.emplace(name);
    } catch (const std::bad_alloc&) {
        names_read_ = false;
    }
}

std::uint32_t AliasLedger::aliases_bound_to_anchor(YamlNode& root, const YamlNode& node) {
    if (!node.anchor || !may_hold_aliases(root)) return 0;
    return node.anchor_id == 0 ? 0 : bound_count(node.anchor_id);
}

void AliasLedger::aliases_removed(const YamlNode& removed) noexcept {
    if (!read_) return;
    try {
        for_each_node(removed, [&](const YamlNode& n) {
            const auto* alias = std::get_if<AliasContent>(&n.kind);
            if (!alias) return;
            --aliases_;
            if (names_read_) {
                if (auto named = named_.find(alias->name.view()); named != named_.end() && --named->second == 0)
                    named_.erase(named);
            }
            auto found = anchor_of_.find(alias->id);
            if (found == anchor_of_.end()) return;
            auto count = bound_.find(found->second);
            if (--count->second == 0) bound_.erase(count);
            anchor_of_.erase(found);
        });
    } catch (const std::bad_alloc&) {
        // The walk could not be made: the next question reads the document.
        read_ = false;
    }
}

void AliasLedger::alias_made(YamlNode& alias, std::optional<AliasBindings::BoundAnchor> bound) noexcept {
    if (!read_) return;
    try {
        if (names_read_) ++named_[std::string(alias.alias_name().view())];
    } catch (const std::bad_alloc&) {
        read_ = false;
        return;
    }
    ++aliases_;
    if (!bound) return;
    // Out of ids, or of memory: the next question reads the document again.
    if (last_id_ >= kLastId - 2) {
        read_ = false;
        return;
    }
    try {
        bind(alias, *bound);
    } catch (const std::bad_alloc&) {
        read_ = false;
    }
}

}  // namespace ostrel
