// The decoder's limits: nesting depth, the alias-expansion budget (aliases
// and the copies kept for anchors), and stack safety for trees that alias
// copies make far deeper than the nesting limit.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "decode/decoder.hpp"
#include "render.hpp"

namespace ostrel {
namespace {

using testing::decode_render;

std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string nested_flow(int depth, std::string_view inner) {
    return repeat("[", depth) + std::string(inner) + repeat("]", depth);
}

// Runs `fn` on a thread with a small stack, as Python threads may have.
void run_on_small_stack(std::function<void()> fn, std::size_t stack_size = 256 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Limits, NestingDepth) {
    // 999 sequences around a scalar: the scalar is level 1000.
    auto ok = decode_stream(nested_flow(999, "x"), DecodeOptions{});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->documents.size(), 1u);
    // 1000 sequences: the scalar would be level 1001.
    EXPECT_EQ(decode_render(nested_flow(1000, "x")), "maximum nesting depth (1000) exceeded at line 1, column 1001");
    // 1000 empty sequences have no 1001st node.
    EXPECT_TRUE(decode_stream(nested_flow(1000, ""), DecodeOptions{}).has_value());
}

// Level 1 holds ten scalars; each later level ten aliases of the one before.
std::string alias_chain(int levels) {
    std::string text = "l1: &l1 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 2; level <= levels; ++level) {
        std::string prev = "*l" + std::to_string(level - 1);
        text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) text += (i ? ", " : "") + prev;
        text += "]\n";
    }
    return text;
}

TEST(Limits, AliasChain) {
    EXPECT_TRUE(decode_stream(alias_chain(4), DecodeOptions{}).has_value());
    EXPECT_TRUE(decode_stream(alias_chain(6), DecodeOptions{}).has_value());
    auto failed = decode_stream(alias_chain(7), DecodeOptions{});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "document expands to too many nodes (possible alias bomb)");
    EXPECT_EQ(failed.error().span.line, 6u);  // the seventh level
    EXPECT_EQ(failed.error().kind, LoadErrorKind::Syntax);
}

TEST(Limits, BudgetIsSharedByDocuments) {
    // Each document alone fits; together they pass the budget.
    std::string doc = "---\n" + alias_chain(6);
    std::string text = repeat(doc, 5);
    EXPECT_TRUE(decode_stream(doc, DecodeOptions{}).has_value());
    auto failed = decode_stream(text, DecodeOptions{});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "document expands to too many nodes (possible alias bomb)");
}

TEST(Limits, BillionLaughsFailsFastWithBoundedMemory) {
    std::string text = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        std::string prev = std::string("*") + static_cast<char>(c - 1);
        text += std::string(1, c) + ": &" + std::string(1, c) + " [";
        for (int i = 0; i < 9; ++i) text += (i ? "," : "") + prev;
        text += "]\n";
    }
    // In a child process, so that its peak memory is its own.
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto result = decode_stream(text, DecodeOptions{});
        bool ok =
            !result.has_value() && result.error().message == "document expands to too many nodes (possible alias bomb)";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "expected the alias-bomb error";
    // Bounded by the budget, not by the billion nodes the text describes
    // (generous limits: sanitizer builds are several times slower and bigger).
    EXPECT_LT(seconds, 60.0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("billion laughs: %.2f s, child peak %ld MiB\n", seconds, usage.ru_maxrss / 1024);
    EXPECT_LT(usage.ru_maxrss, 3L * 1024 * 1024);  // KiB
}

TEST(Limits, AnchorCopiesCountAgainstTheBudget) {
    // 999 nested anchors around a 50,000-item sequence: storing each anchored
    // value would keep ~5*10^7 nodes; the stored copies are charged, so this
    // fails long before memory grows.
    std::string big = "[" + repeat("0,", 49999) + "0]";
    std::string text;
    for (int i = 0; i < 998; ++i) text += "&a" + std::to_string(i) + " [";
    text += "&inner " + big + repeat("]", 998);
    auto result = decode_stream(text, DecodeOptions{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "document expands to too many nodes (possible alias bomb)");
}

// "- &0 {0: 0}", then "- &i {<<: *i-1, i: 0}": each mapping merges the one
// before it, so the last holds every key.
std::string merge_chain(int levels) {
    std::string text = "- &0 {0: 0}\n";
    for (int i = 1; i <= levels; ++i)
        text += "- &" + std::to_string(i) + " {<<: *" + std::to_string(i - 1) + ", " + std::to_string(i) + ": 0}\n";
    return text;
}

TEST(Limits, ChainedMergeKeysMergeOncePerMapping) {
    // Copies carry their mapping's merged pairs, so the work is the size of
    // the result: a few hundred thousand nodes for the 10 KB of 396 levels.
    auto result = decode_stream(merge_chain(396), DecodeOptions{});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const YamlValue& doc = result->documents.at(0);
    ASSERT_EQ(doc.items().size(), 397u);
    for (std::size_t i = 0; i < doc.items().size(); ++i) {
        const PairList& pairs = doc.items()[i].pairs();
        ASSERT_EQ(pairs.size(), i + 1);
        for (std::size_t k = 0; k <= i; ++k) ASSERT_EQ(pairs[k].key.as_int(), static_cast<std::int64_t>(k));
    }
}

TEST(Limits, MergedPairsCountAgainstTheBudget) {
    constexpr std::string_view bomb = "document expands to too many nodes (possible alias bomb)";
    auto long_chain = decode_stream(merge_chain(2500), DecodeOptions{});
    ASSERT_FALSE(long_chain.has_value());
    EXPECT_EQ(long_chain.error().message, bomb);
    // A key holding a merge key leaves every merge to the end, where each
    // copy merges on its own: the chain's merging alone passes the budget.
    auto beside_a_key = decode_stream(merge_chain(600) + "- ? {<<: {a: 1}}\n  : v\n", DecodeOptions{});
    ASSERT_FALSE(beside_a_key.has_value());
    EXPECT_EQ(beside_a_key.error().message, bomb);
    EXPECT_EQ(beside_a_key.error().span.line, 1u);  // the first "<<"
    // The same short chain beside that key is merged exactly.
    EXPECT_EQ(decode_render(merge_chain(2) + "- ? {<<: {a: 1}}\n  : v\n"),
              "[{0: 0}, {0: 0, 1: 0}, {0: 0, 1: 0, 2: 0}, {{\"<<\": {\"a\": 1}}: \"v\"}]");
}

// Each level nests the previous level's alias 990 brackets deeper, so the
// last alias copy is a tree about levels * 990 deep.
std::string deep_alias_chain(int levels) {
    std::string text = "- &d0 " + nested_flow(990, "x") + "\n";
    for (int level = 1; level < levels; ++level) {
        text += "- &d" + std::to_string(level) + " " + nested_flow(990, "*d" + std::to_string(level - 1)) + "\n";
    }
    return text;
}

TEST(Limits, DeepAliasCopiesOnASmallStack) {
    // ~100 levels fit the budget (aliases plus stored copies grow
    // quadratically); the final tree is ~99,000 levels deep.
    const int levels = 95;
    std::string chain = deep_alias_chain(levels);
    std::string last = "*d" + std::to_string(levels - 1);
    // The deep copy as a mapping key (fingerprints, with duplicate checks on)
    // and in a merging mapping (merge-key texts), then compared and freed.
    std::string text = chain + "- {" + last + " : v, <<: {a: 1}}\n";
    run_on_small_stack([&] {
        auto result = decode_stream(text, DecodeOptions{.dup_error = true});
        ASSERT_TRUE(result.has_value()) << result.error().message;
        const YamlValue& doc = result->documents.at(0);
        ASSERT_TRUE(doc.is(ValueKind::Sequence));
        const YamlValue& merged = doc.items().back();
        ASSERT_EQ(merged.pairs().size(), 2u);
        EXPECT_TRUE(merged.pairs()[0].key == doc.items()[levels - 1]);
        YamlValue copy = merged.pairs()[0].key;
        EXPECT_TRUE(copy == merged.pairs()[0].key);
    });
}

TEST(Limits, DeepAliasCopiesAsDuplicateKeys) {
    std::string chain = deep_alias_chain(40);
    std::string text = chain + "- {*d39 : a, *d39 : b}\n";
    run_on_small_stack([&] {
        auto result = decode_stream(text, DecodeOptions{.dup_warn = true});
        ASSERT_TRUE(result.has_value()) << result.error().message;
        ASSERT_EQ(result->warnings.size(), 1u);
        EXPECT_TRUE(result->warnings[0].starts_with("duplicate mapping key 'Sequence([Sequence(["));
    });
}

}  // namespace
}  // namespace ostrel
