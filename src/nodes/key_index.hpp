// The key index of one mapping: where each key text and each key value
// stands among the mapping's pairs, so that handles reach a key without
// scanning every pair.
//
// Handles find mapping entries two ways, and the index serves both:
//  - by text: a path step names a pair by its key's text and its rank
//    among the pairs with that text, counted from the last (node_path.hpp);
//  - by value: item access compares a Python key with what each key reads
//    as in Python (1 finds `1`, `0x1`, `1.0` and `true`; "1" only a key that
//    reads as the string "1"; None `~`, `null` and an empty key). The index
//    holds the Python dict identity (value/key_identity.hpp, key_fingerprint)
//    of every key with a scalar form (nodes/scalar_key.hpp: a Scalar, or an
//    empty key), which is equality in Python for the values such a key can
//    become. Keys it cannot speak for stay outside: a plain timestamp
//    that a document reads as a date (it reads as text when the datetime
//    module refuses it), kept in a list of keys a caller must compare itself;
//    a NaN, which equals nothing; collections, which item access never
//    matches; and aliases, which read as what they stand for
//    (nodes/scalar_key.hpp), something an edit elsewhere may change.
//
// Keys that are aliases are kept apart, as a list of their slots, for both
// kinds of lookup: a lookup reads each of them as it stands now. A mapping
// without such keys has an empty list and pays nothing for it.
//
// The index is built on first use (the value part on the first lookup by
// value, with the document's resolver settings) and kept in the mapping node
// (MappingContent::key_index). Edits that append or remove pairs tell it
// (`appended`, `erased`); an edit that changes a key node in place drops it,
// and so does closing the holes of the pairs, which renumbers their slots.
// The index holds the slots of the pairs (nodes/slot_vector.hpp), which stay
// as they are while pairs before them are removed, so removing a pair
// anywhere costs the index no renumbering. Its answers are slots, in the
// order of the pairs; the pairs turn a slot into its position and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {

// Mappings with fewer pairs are scanned: an index would cost more than it saves.
inline constexpr std::size_t kKeyIndexMinPairs = 16;

// How a mapping key takes part in lookups by value.
enum class KeyReadingKind : std::uint8_t {
    Value,   // `fingerprint` is its Python dict identity
    NaN,     // a float NaN: equal to nothing, each one a key of its own
    Opaque,  // a Scalar the index cannot speak for (a timestamp read as a date)
    Other,   // a collection (never matched by value), or an alias (compared by the caller)
};
struct KeyReading {
    KeyReadingKind kind = KeyReadingKind::Other;
    std::string fingerprint;
};

// What `key` reads as in lookups by value, under `mode` (and `timestamps`:
// untagged plain timestamps read as dates).
KeyReading read_mapping_key(const YamlNode& key, ResolverMode mode, bool timestamps);

class KeyIndex {
public:
    // Over the pairs of a mapping; the text part is built by `with_texts`,
    // the value part by `with_values`.
    explicit KeyIndex(const NodePairs& pairs) noexcept;

    // Pairs the index stands for.
    std::size_t size() const noexcept { return live_; }

    // ---- By text.
    // Builds the text part, unless built.
    void with_texts(const NodePairs& pairs) {
        with_alias_keys(pairs);
        if (!by_text_) find_texts(pairs);
    }
    // The slot of the pair whose key's text is exactly `text`, skipping
    // `rank` such pairs from the last; none.
    std::optional<std::size_t> find_text(std::string_view text, std::uint32_t rank) const;
    // The rank of the pair in `slot` (whose key's text is `text`)
    // among the pairs with that text: how many later pairs share it.
    std::uint32_t rank_of(std::size_t slot, std::string_view text) const;

    // ---- Keys that are aliases.
    // Builds their list, unless built; `with_texts` and `with_values` do.
    void with_alias_keys(const NodePairs& pairs) {
        if (!has_alias_keys_) find_alias_keys(pairs);
    }
    // Their slots, ascending.
    const std::vector<std::uint32_t>& alias_key_slots() const noexcept { return alias_keys_; }
    // The slot of the pair whose key is an alias of the name `name`,
    // skipping `rank` such pairs from the last; none.
    std::optional<std::size_t> find_alias(const NodePairs& pairs, std::string_view name, std::uint32_t rank) const;
    // The rank of the pair in `slot` (whose key is an alias named `name`)
    // among the pairs whose key is an alias of that name.
    std::uint32_t alias_rank_of(const NodePairs& pairs, std::size_t slot, std::string_view name) const;

    // ---- By value.
    // Builds the value part for these settings (again, when it was built for
    // others).
    void with_values(const NodePairs& pairs, ResolverMode mode, bool timestamps);
    bool has_values(ResolverMode mode, bool timestamps) const noexcept {
        return values_ && values_->mode == mode && values_->timestamps == timestamps;
    }
    // The slots of the pairs whose key has `fingerprint`, ascending.
    std::vector<std::size_t> slots_of(std::string_view fingerprint) const;
    // The last of them.
    std::optional<std::size_t> last_of(std::string_view fingerprint) const;
    // The slots of the Opaque keys, ascending: a lookup by value compares
    // them itself.
    std::vector<std::size_t> opaque_slots() const;
    bool has_opaque() const noexcept { return values_ && !values_->opaque.empty(); }
    // The number of distinct keys as a Python dict of the keys holds them,
    // when the index can tell (no Opaque keys, no collection or alias keys);
    // none otherwise.
    std::optional<std::size_t> distinct_keys() const noexcept;

    // ---- Edits of the pairs, told after the change.
    // A pair was appended to `pairs` (it is their last).
    void appended(const NodePairs& pairs);
    // The pair with key `key` was taken out of `slot`.
    void erased(std::size_t slot, const YamlNode& key);
    // The pairs are about to close their holes (NodePairs::compact), after
    // which each pair's slot is its position: the slots held become the
    // positions of their pairs, and keys left without a pair go.
    void renumber(const NodePairs& pairs);

private:
    // The slots of the pairs that share one key, ascending; one of them is
    // kept without an allocation of its own.
    class SlotList {
    public:
        std::size_t size() const noexcept { return more_.empty() ? count_ : more_.size(); }
        bool empty() const noexcept { return size() == 0; }
        std::uint32_t operator[](std::size_t i) const noexcept { return more_.empty() ? one_ : more_[i]; }
        std::uint32_t back() const noexcept { return (*this)[size() - 1]; }
        void insert(std::uint32_t slot);
        void remove(std::uint32_t slot);
        // Each slot s becomes `to[s]` (which keeps their order).
        void renumber(const std::vector<std::uint32_t>& to) noexcept;

    private:
        std::uint32_t count_ = 0;  // 0 or 1 while `more_` is empty
        std::uint32_t one_ = 0;
        std::vector<std::uint32_t> more_;  // all of them, once there are two
    };

    // Key bytes -> SlotList: open addressing over one array of entries,
    // each holding its hash, so that a lookup reads a bucket and an entry.
    // Entries stay when their last slot goes (an empty list is no key).
    class SlotTable {
    public:
        const SlotList* find(std::string_view key) const noexcept;
        SlotList* find(std::string_view key) noexcept;
        SlotList& at(std::string_view key);  // added when absent
        void reserve(std::size_t keys);
        // Renumbers every list (SlotList::renumber) and drops the keys
        // whose list is empty.
        void renumber(const std::vector<std::uint32_t>& to);

    private:
        struct Entry {
            std::uint64_t hash;
            std::string key;
            SlotList slots;
        };
        std::size_t probe(std::uint64_t hash, std::string_view key) const noexcept;
        void grow(std::size_t buckets);
        std::vector<Entry> entries_;
        std::vector<std::uint32_t> buckets_;  // entry index + 1; 0 is empty
    };

    struct ValuePart {
        ResolverMode mode;
        bool timestamps;
        SlotTable slots;             // by fingerprint
        std::size_t keys = 0;        // fingerprints with a slot
        std::vector<std::uint32_t> opaque;  // ascending
        std::size_t nan = 0;
        std::size_t other = 0;
    };

    void find_alias_keys(const NodePairs& pairs);
    void find_texts(const NodePairs& pairs);
    void add_value(const YamlNode& key, std::uint32_t slot);
    void remove_value(const YamlNode& key, std::uint32_t slot);

    std::size_t live_ = 0;
    std::optional<SlotTable> by_text_;
    bool has_alias_keys_ = false;              // `alias_keys_` is built
    std::vector<std::uint32_t> alias_keys_;    // ascending
    std::optional<ValuePart> values_;
};

// The key index of a mapping node (which must be a Mapping), made on first
// use; nullptr for a mapping too small to index. The caller builds the part
// it needs (`with_texts`, `with_values`).
KeyIndex* key_index_of(const YamlNode& mapping) noexcept;

// The index of `mapping` when it has one; nothing is built.
KeyIndex* existing_key_index(const YamlNode& mapping) noexcept;

// Drops the index of `mapping` (a Mapping, or anything else: no effect), for
// an edit that changed one of its keys in place.
void drop_key_index(const YamlNode& mapping) noexcept;

}  // namespace ostrel
