// The plain value tree: deep trees on small stacks, copies, equality, node
// counts and the debugging rendering used in duplicate-key messages.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>

#include "value/debug_render.hpp"
#include "value/value.hpp"

namespace ostrel {
namespace {

// Borrows the bytes, so `s` must outlive the value. The callers here pass literals.
YamlValue str(std::string_view s) { return YamlValue::string(Text::borrow(s)); }

YamlValue seq(std::vector<YamlValue> items) { return YamlValue::sequence(std::move(items)); }

YamlValue map1(YamlValue key, YamlValue value) {
    std::vector<MappingPair> pairs;
    pairs.push_back({std::move(key), std::move(value)});
    return YamlValue::mapping(std::move(pairs));
}

// The fold pushes each argument in order and forwards it, so temporaries are moved. An initializer
// list would give only const elements, which must be copied.
template <class... V>
std::vector<YamlValue> list(V&&... v) {
    std::vector<YamlValue> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// Runs `body` on a thread whose stack is only 256 KiB, like a Python thread's.
void on_small_stack(std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The deep-tree tests run here so that any operation whose stack use grows with tree depth
    // would overflow on 100,000 levels.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    // The lambda gets `body` by address; this is valid because pthread_join waits before `body`
    // goes out of scope.
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Cycles sequence -> mapping value -> tagged, so every collection kind nests.
YamlValue build_deep(std::size_t depth, std::string_view leaf) {
    YamlValue v = str(leaf);
    for (std::size_t i = 0; i < depth; ++i) {
        // Level i wraps the tree built so far. i%3 == 0 makes a sequence followed by Int(i), 1 a
        // mapping under key "k", and 2 the tag "!t". The outermost level is i = depth-1.
        switch (i % 3) {
            case 0: v = seq(list(std::move(v), YamlValue::integer(static_cast<std::int64_t>(i)))); break;
            case 1: v = map1(str("k"), std::move(v)); break;
            default: v = YamlValue::tagged(Text::own("!t"), std::move(v)); break;
        }
    }
    return v;
}

TEST(ValueTree, HundredThousandLevelsOnA256KiBStack) {
    constexpr std::size_t kDepth = 100'000;
    on_small_stack([] {
        YamlValue tree = build_deep(kDepth, "bottom");
        // Levels: one node each, plus an Int per sequence level and a key per mapping level.
        std::uint32_t expected = 1 + kDepth + (kDepth + 2) / 3 + (kDepth + 1) / 3;
        EXPECT_EQ(count_value_nodes(tree), expected);

        YamlValue copy = tree;
        EXPECT_EQ(count_value_nodes(copy), expected);
        EXPECT_TRUE(copy == tree);

        // Only the leaf differs, so equality has to reach the bottom level to answer false.
        YamlValue other = build_deep(kDepth, "bottoM");  // differs only at the very bottom
        EXPECT_FALSE(other == tree);
        drop_value_tree(std::move(other));

        std::string rendered = debug_render(copy);
        // The outermost level is 99999, and 99999 % 3 == 0, so it is a sequence. Its first item is
        // level 99998 (tagged), then 99997 (mapping), then 99996 (sequence). The render ends with
        // Int(99999).
        EXPECT_TRUE(rendered.starts_with("Sequence([Tagged(\"!t\", Mapping([(String(\"k\"), Sequence(["));
        // The innermost level, i = 0, is the sequence holding the leaf and Int(0).
        EXPECT_NE(rendered.find("String(\"bottom\"), Int(0)])"), std::string::npos);
        EXPECT_TRUE(rendered.ends_with(std::to_string(kDepth - 1) + ")])"));

        YamlValue assigned;
        assigned = copy;  // copy assignment, then the old values go out of scope
        EXPECT_TRUE(assigned == tree);
        drop_value_tree(std::move(tree));
        // copy and assigned are freed by their destructors.
    });
}

TEST(ValueTree, CopyKeepsBorrowsAndDuplicatesOwnedText) {
    std::string input = "borrowed";
    YamlValue original = seq(list(YamlValue::string(Text::borrow(input)), YamlValue::string(Text::own("owned")),
                                  YamlValue::big_int(Text::own("99999999999999999999"))));
    YamlValue copy = original;
    // A copy keeps the borrowed pointer and allocates fresh buffers for owned text. Overwriting
    // the original's item afterwards leaves the copy's text untouched.
    EXPECT_EQ(copy.items()[0].as_string().data(), input.data());
    EXPECT_FALSE(copy.items()[0].as_string().owned());
    EXPECT_TRUE(copy.items()[1].as_string().owned());
    EXPECT_NE(copy.items()[1].as_string().data(), original.items()[1].as_string().data());
    EXPECT_TRUE(copy == original);
    original.items()[1] = str("changed");
    EXPECT_EQ(copy.items()[1].as_string(), "owned");
}

TEST(ValueTree, MoveAssigningAChildOverItsParent) {
    YamlValue v = seq(list(seq(list(str("inner"), YamlValue::integer(1))), YamlValue::null()));
    // The source lives inside v's own list, so the assignment has to take the child out before the
    // parent that holds it is freed.
    v = std::move(v.items()[0]);
    EXPECT_EQ(debug_render(v), "Sequence([String(\"inner\"), Int(1)])");
    YamlValue t = YamlValue::tagged(Text::own("!x"), map1(str("a"), seq({})));
    // The same holds when the child is the boxed value inside a tag.
    t = std::move(*t.tagged().value);
    EXPECT_EQ(debug_render(t), "Mapping([(String(\"a\"), Sequence([]))])");
}

TEST(ValueTree, EqualityComparesKindsAndPayloads) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equality checks the kind before the payload, so Int 1 and Float 1.0 differ, and so do String
    // and BigInt with the same text.
    EXPECT_FALSE(YamlValue::integer(1) == YamlValue::floating(1.0));
    // Floats compare as doubles: NaN never equals itself, and 0.0 equals -0.0.
    EXPECT_FALSE(YamlValue::floating(nan) == YamlValue::floating(nan));
    EXPECT_TRUE(YamlValue::floating(0.0) == YamlValue::floating(-0.0));
    EXPECT_FALSE(str("1") == YamlValue::big_int(Text::borrow("1")));
    EXPECT_FALSE(seq(list(YamlValue::integer(1))) == seq(list(YamlValue::integer(1), YamlValue::integer(2))));
    EXPECT_FALSE(YamlValue::tagged(Text::own("!a"), str("x")) == YamlValue::tagged(Text::own("!b"), str("x")));
    EXPECT_FALSE(map1(str("a"), YamlValue::integer(1)) == map1(str("a"), YamlValue::integer(2)));
    EXPECT_FALSE(YamlValue::timestamp(YamlDate{2001, 1, 2}) == YamlValue::timestamp(YamlDate{2001, 1, 3}));
    // A default mapping and one built from an empty vector are equal.
    EXPECT_TRUE(YamlValue::mapping() == YamlValue::mapping(std::vector<MappingPair>{}));
}

TEST(ValueTree, CountValueNodes) {
    EXPECT_EQ(count_value_nodes(YamlValue::null()), 1u);
    EXPECT_EQ(count_value_nodes(seq({})), 1u);
    EXPECT_EQ(count_value_nodes(YamlValue::mapping()), 1u);
    // The count is mapping 1, key 1, sequence 1 and two integers, which makes 5.
    EXPECT_EQ(count_value_nodes(map1(str("k"), seq(list(YamlValue::integer(1), YamlValue::integer(2))))), 5u);
    // The count is tag 1, sequence 1 and string 1, which makes 3.
    EXPECT_EQ(count_value_nodes(YamlValue::tagged(Text::own("!x"), seq(list(str("a"))))), 3u);
}

TEST(ValueTree, DebugRendering) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<YamlValue, const char*> cases[] = {
        {YamlValue::null(), "Null"},
        {YamlValue::boolean(true), "Bool(true)"},
        {YamlValue::boolean(false), "Bool(false)"},
        {YamlValue::integer(-5), "Int(-5)"},
        {YamlValue::integer(std::numeric_limits<std::int64_t>::min()), "Int(-9223372036854775808)"},
        {YamlValue::big_int(Text::borrow("+123_456")), "BigInt(\"+123_456\")"},
        {str("a"), "String(\"a\")"},
        {str(std::string_view("q\"b\\s\n\r\t\0\x01\x1b\x7f\xc2\x85\xc3\xa9'", 17)),
         "String(\"q\\\"b\\\\s\\n\\r\\t\\0\\u{1}\\u{1b}\\u{7f}\\u{85}\xc3\xa9'\")"},
        {YamlValue::floating(1.0), "Float(1.0)"},
        {YamlValue::floating(-2.0), "Float(-2.0)"},
        {YamlValue::floating(1.5), "Float(1.5)"},
        {YamlValue::floating(0.1), "Float(0.1)"},
        {YamlValue::floating(0.0), "Float(0.0)"},
        {YamlValue::floating(-0.0), "Float(-0.0)"},
        {YamlValue::floating(100.0), "Float(100.0)"},
        {YamlValue::floating(0.0001), "Float(0.0001)"},
        {YamlValue::floating(0.00001), "Float(1e-5)"},
        {YamlValue::floating(1.5e-7), "Float(1.5e-7)"},
        {YamlValue::floating(1e15), "Float(1000000000000000.0)"},
        {YamlValue::floating(9999999999999998.0), "Float(9999999999999998.0)"},
        {YamlValue::floating(1e16), "Float(1e16)"},
        {YamlValue::floating(-1e16), "Float(-1e16)"},
        {YamlValue::floating(1152921504606846976.0), "Float(1.152921504606847e18)"},
        {YamlValue::floating(1e100), "Float(1e100)"},
        {YamlValue::floating(5e-324), "Float(5e-324)"},
        {YamlValue::floating(123456.789), "Float(123456.789)"},
        {YamlValue::floating(0.30000000000000004), "Float(0.30000000000000004)"},
        {YamlValue::floating(std::numeric_limits<double>::quiet_NaN()), "Float(NaN)"},
        {YamlValue::floating(inf), "Float(inf)"},
        {YamlValue::floating(-inf), "Float(-inf)"},
        {YamlValue::timestamp(YamlDate{2001, 12, 14}), "Timestamp(Date { year: 2001, month: 12, day: 14 })"},
        {YamlValue::timestamp(YamlDateTime{2001, 12, 14, 21, 59, 43, 100000, -300}),
         "Timestamp(DateTime { year: 2001, month: 12, day: 14, hour: 21, minute: 59, second: 43, "
         "microsecond: 100000, offset_minutes: Some(-300) })"},
        {YamlValue::timestamp(YamlDateTime{2001, 1, 2, 3, 4, 5, 0, std::nullopt}),
         "Timestamp(DateTime { year: 2001, month: 1, day: 2, hour: 3, minute: 4, second: 5, "
         "microsecond: 0, offset_minutes: None })"},
        {seq(list(YamlValue::integer(1), YamlValue::integer(2))), "Sequence([Int(1), Int(2)])"},
        {seq({}), "Sequence([])"},
        {YamlValue::mapping(), "Mapping([])"},
        {[] {
             std::vector<MappingPair> pairs;
             pairs.push_back({str("a"), YamlValue::integer(1)});
             pairs.push_back({str("a"), YamlValue::null()});  // duplicates stay, in order
             pairs.push_back({seq(list(YamlValue::boolean(true))), YamlValue::floating(1.0)});
             return YamlValue::mapping(std::move(pairs));
         }(),
         "Mapping([(String(\"a\"), Int(1)), (String(\"a\"), Null), (Sequence([Bool(true)]), Float(1.0))])"},
        {YamlValue::tagged(Text::own("!x"), str("a")), "Tagged(\"!x\", String(\"a\"))"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(debug_render(value), expected);
}

}  // namespace
}  // namespace ostrel
