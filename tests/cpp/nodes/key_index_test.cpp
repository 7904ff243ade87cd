// The key index of a mapping: lookups by key text and rank, by Python key
// value, distinct-key counts, and the same answers as a scan of the pairs
// after any sequence of appends and removals.
#include "nodes/key_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "nodes/composer.hpp"
#include "nodes/node_path.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {
namespace {

// The trees borrow `text`, which must outlive them.
std::vector<YamlNode> parse(std::string_view text) {
    auto roots = parse_roundtrip_documents(text);
    EXPECT_TRUE(roots.has_value());
    return roots ? std::move(*roots) : std::vector<YamlNode>{};
}

std::string int_key(std::int64_t v) { return key_fingerprint(YamlValue::integer(v)); }
std::string str_key(std::string_view s) { return key_fingerprint(YamlValue::string(Text::own(std::string(s)))); }

// Answers by scanning, as the index must give them. An empty key's text is
// the empty text.
std::optional<std::size_t> scan_text(const NodePairs& pairs, std::string_view text, std::uint32_t rank) {
    for (std::size_t i = pairs.size(); i-- > 0;) {
        const YamlNode& key = pairs[i].key;
        const bool named =
            key.is(NodeType::Scalar) ? key.scalar().text.view() == text : key.is(NodeType::Null) && text.empty();
        if (!named) continue;
        if (rank-- == 0) return i;
    }
    return std::nullopt;
}

// The pairs whose key reads as `fingerprint` (with dates read as dates), or
// with none those that read as dates.
std::vector<std::size_t> scan_value(const NodePairs& pairs, const std::optional<std::string>& fingerprint) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const KeyReading reading = read_mapping_key(pairs[i].key, ResolverMode::Yaml12Core, true);
        const bool match = fingerprint ? reading.kind == KeyReadingKind::Value && reading.fingerprint == *fingerprint
                                       : reading.kind == KeyReadingKind::Opaque;
        if (match) found.push_back(i);
    }
    return found;
}

// The index answers with slots: as positions.
std::optional<std::size_t> position_of(const NodePairs& pairs, std::optional<std::size_t> slot) {
    if (!slot) return std::nullopt;
    return pairs.position_of(*slot);
}

std::vector<std::size_t> positions_of(const NodePairs& pairs, const std::vector<std::size_t>& slots) {
    std::vector<std::size_t> positions;
    for (std::size_t slot : slots) positions.push_back(pairs.position_of(slot));
    return positions;
}

// Loaded pairs have no holes yet: their slots are their positions.
TEST(KeyIndex, ReadsKeysAsPythonComparesThem) {
    const std::string text(
        "1: a\n0x1: b\n1.0: c\ntrue: d\n\"1\": e\nnull: f\n~: g\n1e20: h\n100000000000000000000: i\n.nan: j\n"
        ".nan: k\n[x]: l\n? !!str 2\n: m\n");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    KeyIndex index(root.pairs());
    index.with_texts(root.pairs());
    index.with_values(root.pairs(), ResolverMode::Yaml12Core, false);
    EXPECT_EQ(index.slots_of(int_key(1)), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(index.last_of(int_key(1)), 3u);
    EXPECT_EQ(index.last_of(str_key("1")), 4u);
    EXPECT_EQ(index.slots_of(key_fingerprint(YamlValue::null())), (std::vector<std::size_t>{5, 6}));
    // A big integer and an integral float of the same value are one key.
    EXPECT_EQ(index.slots_of(key_fingerprint(YamlValue::floating(1e20))), (std::vector<std::size_t>{7, 8}));
    // NaN equals nothing, not even a NaN.
    EXPECT_TRUE(index.slots_of(key_fingerprint(YamlValue::floating(std::nan("")))).empty());
    EXPECT_EQ(index.last_of(str_key("2")), 12u);
    EXPECT_FALSE(index.last_of(int_key(2)));
    // Keys that are not Scalars make the count the caller's.
    EXPECT_FALSE(index.distinct_keys());
    // By text: "1" is the text of the plain 1 and of the quoted "1".
    EXPECT_EQ(index.find_text("1", 0), 4u);
    EXPECT_EQ(index.find_text("1", 1), 0u);
    EXPECT_FALSE(index.find_text("1", 2));
    EXPECT_EQ(index.rank_of(0, "1"), 1u);
    EXPECT_EQ(index.rank_of(4, "1"), 0u);
    // Under YAML 1.1 the same texts read otherwise.
    index.with_values(root.pairs(), ResolverMode::Yaml11, false);
    EXPECT_TRUE(index.has_values(ResolverMode::Yaml11, false));
    EXPECT_FALSE(index.has_values(ResolverMode::Yaml12Core, false));
}

TEST(KeyIndex, ReadsAnEmptyKeyAsItConverts) {
    const std::string text("? \n: a\n&e : b\n!!str : c\n'': d\n!custom : e\n~: f\n!!null : g\n");
    auto roots = parse(text);
    const NodePairs& pairs = roots.front().pairs();
    KeyIndex index(pairs);
    index.with_texts(pairs);
    index.with_values(pairs, ResolverMode::Yaml12Core, false);
    // None: bare, anchored and under the null tag, as "~" is; the empty str
    // under a tag that makes one of no text, as '' is.
    EXPECT_EQ(index.slots_of(key_fingerprint(YamlValue::null())), (std::vector<std::size_t>{0, 1, 5, 6}));
    EXPECT_EQ(index.slots_of(str_key("")), (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(index.distinct_keys(), 2u);
    // By text every one of them but "~" is the empty text.
    EXPECT_EQ(index.find_text("", 0), 6u);
    EXPECT_EQ(index.find_text("", 5), 0u);
    EXPECT_FALSE(index.find_text("", 6));
    EXPECT_EQ(index.rank_of(1, ""), 4u);
}

TEST(KeyIndex, CountsDistinctKeysAndLeavesDatesToTheCaller) {
    const std::string text("a: 1\nb: 2\na: 3\n1: 4\ntrue: 5\n.nan: 6\n.nan: 7\n2001-01-01: 8\n");
    auto roots = parse(text);
    const NodePairs& pairs = roots.front().pairs();
    KeyIndex index(pairs);
    index.with_values(pairs, ResolverMode::Yaml12Core, false);
    // a, b, 1 (true is 1), and each NaN on its own; the date is a string here.
    EXPECT_EQ(index.distinct_keys(), 6u);
    EXPECT_TRUE(index.opaque_slots().empty());
    index.with_values(pairs, ResolverMode::Yaml12Core, true);
    EXPECT_EQ(index.opaque_slots(), (std::vector<std::size_t>{7}));
    EXPECT_FALSE(index.distinct_keys());
    EXPECT_FALSE(index.last_of(str_key("2001-01-01")));
}

// Removes the pair at `position` as an edit does: the pair's slot becomes a
// hole, and closing the holes once they outnumber the pairs renumbers the
// slots, which the index follows.
void remove_pair(NodePairs& pairs, KeyIndex& index, std::size_t position) {
    const std::size_t slot = pairs.slot_of(position);
    pairs.remove(slot);
    index.erased(slot, pairs.in_slot(slot).key);
    if (pairs.sparse()) index.renumber(pairs);
    pairs.compact();
}

// The last pair removed after a run of holes before it: those holes go with
// it, and only the holes left may close.
TEST(KeyIndex, FollowsRemovalsThatEmptyTheEnd) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    auto roots = parse(text);
    YamlNode& root = roots.front();
    NodePairs& pairs = root.pairs();
    KeyIndex* index = key_index_of(root);
    ASSERT_NE(index, nullptr);
    index->with_texts(pairs);
    for (int i = 0; i < 8; ++i) remove_pair(pairs, *index, 11);  // k11 to k18
    remove_pair(pairs, *index, 0);                               // k0, k1
    remove_pair(pairs, *index, 0);
    remove_pair(pairs, *index, pairs.size() - 1);  // k19
    ASSERT_EQ(pairs.size(), 9u);
    for (int i = 0; i < 20; ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(position_of(pairs, index->find_text(key, 0)), scan_text(pairs, key, 0)) << key;
    }
}

// Random appends and removals anywhere, each answered by the index as a scan
// of the pairs answers it.
TEST(KeyIndex, FollowsAppendsAndRemovalsAnywhere) {
    std::string text;
    const std::vector<std::string> pool = {"k0",  "k1",  "k2",  "\"k2\"", "1",          "'1'",          "0x1", "true",
                                           "null", "~", "1.5", "x y",    "2001-01-01", "'2001-01-01'", "",    "!!str "};
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) text += pool[random() % pool.size()] + ": " + std::to_string(i) + "\n";
    auto roots = parse(text);
    YamlNode& root = roots.front();
    KeyIndex* index = key_index_of(root);
    ASSERT_NE(index, nullptr);
    index->with_values(root.pairs(), ResolverMode::Yaml12Core, true);
    // The text part is built once pairs came and went.
    bool texts = false;
    const std::string extra("k3: e\nk1: f\n1.0: g\n: h\n");
    auto more = parse(extra);
    std::size_t next_extra = 0;
    const std::vector<std::string> key_texts = {"k0", "k1", "k2", "k3", "1", "true", "null", "1.5", "x y", "zz", ""};
    const std::vector<std::string> values = {int_key(1),
                                             str_key("k1"),
                                             str_key("k2"),
                                             str_key("1"),
                                             key_fingerprint(YamlValue::null()),
                                             key_fingerprint(YamlValue::floating(1.5)),
                                             str_key("zz"),
                                             str_key("2001-01-01"),
                                             str_key("")};
    for (int step = 0; step < 400; ++step) {
        NodePairs& pairs = root.pairs();
        if (random() % 3 == 0 && next_extra < 30) {
            // Appends copies of the extra keys.
            const NodePair& source = more.front().pairs()[next_extra++ % 4];
            pairs.push_back(NodePair{copy_yaml_node(source.key), copy_yaml_node(source.value)});
            index->appended(pairs);
        } else if (!pairs.empty()) {
            const std::size_t pick = random() % 4;
            remove_pair(pairs, *index, pick == 0 ? 0 : pick == 1 ? pairs.size() - 1 : random() % pairs.size());
        }
        ASSERT_EQ(key_index_of(root), index) << "the index was dropped at step " << step;
        if (step == 50) {
            index->with_texts(pairs);
            texts = true;
        }
        for (const std::string& t : texts ? key_texts : std::vector<std::string>{}) {
            for (std::uint32_t rank = 0; rank < 3; ++rank) {
                const auto expected = scan_text(pairs, t, rank);
                ASSERT_EQ(position_of(pairs, index->find_text(t, rank)), expected)
                    << t << " rank " << rank << " at step " << step;
                if (expected) {
                    ASSERT_EQ(index->rank_of(pairs.slot_of(*expected), t), rank);
                }
            }
        }
        for (const std::string& v : values) {
            ASSERT_EQ(positions_of(pairs, index->slots_of(v)), scan_value(pairs, v)) << "step " << step;
        }
        ASSERT_EQ(positions_of(pairs, index->opaque_slots()), scan_value(pairs, std::nullopt)) << "step " << step;
        // Path steps of the mapping answer from the same index.
        if (texts) {
            ASSERT_EQ(find_key_pair(root, "k1", 0), scan_text(pairs, "k1", 0));
        }
    }
}

}  // namespace
}  // namespace ostrel
