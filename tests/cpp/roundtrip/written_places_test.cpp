// Where edits may put nodes and comments so that the written text loads
// again and keeps them: the nesting of each written file, and the places the
// writer has for comments.
#include <gtest/gtest.h>

#include <string>

#include "common/limits.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/comment_places.hpp"
#include "roundtrip/written_nesting.hpp"
#include "roundtrip_support.hpp"

namespace ostrel {
namespace {

using testing::load_payload;

// A plain scalar that owns its text, one level high, used as a candidate entry.
YamlNode plain(std::string_view text) {
    return YamlNode(NodeKind(std::in_place_type<ScalarContent>, ScalarContent{Text::own(text), ScalarStyle::Plain}));
}

// Setting this as a node's source makes that node the root of a file of its own for the nesting
// and comment checks.
IncludeSource included(const char* target, std::uint32_t file_id) {
    return IncludeSource{.tag = "!include", .target = target, .target_file_id = file_id};
}

// `levels` nested flow sequences around `inner`.
std::string flow_nest(std::uint32_t levels, std::string_view inner) {
    // For example, flow_nest(2, "1") gives "[[1]]".
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

NodePath key_then_items(const char* key, std::uint32_t items) {
    // For example, key_then_items("a", 2) is a, 0, 0: the first item of the first item of a's
    // value.
    NodePath path(items + 1, PathSegment(IndexSegment{0}));
    path.front() = KeySegment{key, 0};
    return path;
}

TEST(WrittenNesting, HeightCountsEveryLevelOfEntries) {
    EXPECT_EQ(written_height(load_payload("1\n").documents.front()), 1u);
    EXPECT_EQ(written_height(load_payload("[]\n").documents.front()), 1u);
    // The mapping is level 1, the outer sequence 2, the inner one 3 and the scalar 4. A key counts
    // the same way as a value.
    EXPECT_EQ(written_height(load_payload("a: [[1]]\n").documents.front()), 4u);
    EXPECT_EQ(written_height(load_payload("? [[k]]\n: 1\n").documents.front()), 4u);
    // A directive's content is a file of its own: the node is one level.
    DocumentPayload payload = load_payload("a: [[1]]\n");
    YamlNode& a = *walk_path(payload.documents.front(), NodePath{KeySegment{"a", 0}});
    a.source = included("a.yaml", 1);
    // The mapping plus the directive node: 2.
    EXPECT_EQ(written_height(payload.documents.front()), 2u);
}

TEST(WrittenNesting, AnEntryFitsUpToTheLoadersLimit) {
    // The innermost sequence stands at level 998: an entry of it at 999.
    DocumentPayload payload = load_payload("a: " + flow_nest(997, "1") + "\n");
    const YamlNode& root = payload.documents.front();
    // The key and then 996 more steps go from level 2 down to the innermost sequence at 998.
    const NodePath container = key_then_items("a", 996);
    ASSERT_NE(walk_path(root, container), nullptr);
    EXPECT_TRUE(fits_as_entry(root, container, plain("x")));
    // An entry at 999 may be one or two levels high. "[x]" reaches 1000 and fits, while "[[x]]"
    // would reach 1001.
    EXPECT_TRUE(fits_as_entry(root, container, load_payload("[x]\n").documents.front()));
    EXPECT_FALSE(fits_as_entry(root, container, load_payload("[[x]]\n").documents.front()));
    // 999 sequences and their scalar make 1000 levels, which still fits as a root.
    EXPECT_TRUE(fits_as_root(load_payload(flow_nest(999, "1") + "\n").documents.front()));
    // One level more than any text may hold.
    DocumentPayload full = load_payload(flow_nest(999, "1") + "\n");
    SequenceContent wrapper;
    wrapper.items.push_back(std::move(full.documents.front()));
    // Wrapping them gives 1001 levels.
    EXPECT_FALSE(fits_as_root(YamlNode(NodeKind(std::move(wrapper)))));
}

TEST(WrittenNesting, IncludedContentCountsFromItsOwnRoot) {
    DocumentPayload payload = load_payload("a: " + flow_nest(997, "1") + "\n");
    YamlNode& root = payload.documents.front();
    const NodePath container = key_then_items("a", 996);
    const DocumentPayload deep_payload = load_payload(flow_nest(10, "x") + "\n");
    const YamlNode& deep = deep_payload.documents.front();
    // Ten sequences and a scalar starting at 999 would reach 1009.
    EXPECT_FALSE(fits_as_entry(root, container, deep));
    // The sequence at level 500 is the root of an included file.
    walk_path(root, key_then_items("a", 498))->source = included("in.yaml", 2);
    EXPECT_TRUE(fits_as_entry(root, container, deep));
}

TEST(CommentPlaces, NothingInsideAFlowCollectionIsWritten) {
    DocumentPayload payload = load_payload("a: [1, {k: 2}]\nb:\n- {k: 1}\n");
    const YamlNode& root = payload.documents.front();
    // k inside the flow mapping that is the second item of a's flow sequence.
    const NodePath in_flow{KeySegment{"a", 0}, IndexSegment{1}, KeySegment{"k", 0}};
    EXPECT_EQ(unwritten_inline_comment(root, in_flow, NullStyle::Empty), UnwrittenComment::InsideFlowCollection);
    EXPECT_EQ(unwritten_comment_lines(root, in_flow), UnwrittenComment::InsideFlowCollection);
    EXPECT_EQ(unwritten_comment_lines(root, NodePath{KeySegment{"a", 0}, IndexSegment{0}}),
              UnwrittenComment::InsideFlowCollection);
    // The flow collections themselves stand in block layout.
    EXPECT_EQ(unwritten_inline_comment(root, NodePath{KeySegment{"a", 0}}, NullStyle::Empty), std::nullopt);
    // b's first item is a flow mapping standing as a block sequence item.
    EXPECT_EQ(unwritten_comment_lines(root, NodePath{KeySegment{"b", 0}, IndexSegment{0}}), std::nullopt);
}

TEST(CommentPlaces, ANodeADirectiveProducedIsTheRootOfItsFile) {
    DocumentPayload payload = load_payload("a: [{k: [1]}]\n");
    YamlNode& root = payload.documents.front();
    const NodePath item{KeySegment{"a", 0}, IndexSegment{0}};
    const NodePath below{KeySegment{"a", 0}, IndexSegment{0}, KeySegment{"k", 0}};
    // As the root of in.yaml, the item gets comment lines although it sits in a flow sequence. The
    // k below it is still inside the item's own flow mapping.
    walk_path(root, item)->source = included("in.yaml", 2);
    EXPECT_EQ(unwritten_comment_lines(root, item), std::nullopt);
    EXPECT_EQ(unwritten_comment_lines(root, below), UnwrittenComment::InsideFlowCollection);
    // Laying the item out as a block mapping gives its entries lines of their own.
    walk_path(root, item)->style = CollectionStyle::Block;
    EXPECT_EQ(unwritten_comment_lines(root, below), std::nullopt);
}

TEST(CommentPlaces, ABlockCollectionAtTheRootOfAFileHasNoLineForAnInlineComment) {
    // The third root's tag and anchor take a line of their own, and the root is still a block
    // collection.
    for (const char* text : {"a: 1\n", "- 1\n", "!t &x\nk: 1\n"}) {
        const DocumentPayload payload = load_payload(text);
        EXPECT_EQ(unwritten_inline_comment(payload.documents.front(), NodePath{}, NullStyle::Empty),
                  UnwrittenComment::OnBlockCollectionRoot)
            << text;
        // Comment lines above and below such a root still have a place.
        EXPECT_EQ(unwritten_comment_lines(payload.documents.front(), NodePath{}), std::nullopt) << text;
    }
    // Written on one line, a root carries it.
    for (const char* text : {"[1]\n", "{}\n", "5\n"}) {
        const DocumentPayload payload = load_payload(text);
        EXPECT_EQ(unwritten_inline_comment(payload.documents.front(), NodePath{}, NullStyle::Empty), std::nullopt)
            << text;
    }
    // The root of an included file, and a block collection below a root.
    DocumentPayload payload = load_payload("a:\n  k:\n  - 1\n");
    YamlNode& root = payload.documents.front();
    const NodePath value{KeySegment{"a", 0}};
    // Below a root, a block mapping's key line can carry the comment.
    EXPECT_EQ(unwritten_inline_comment(root, value, NullStyle::Empty), std::nullopt);
    walk_path(root, value)->source = included("in.yaml", 2);
    // Once the value is the root of in.yaml, it is in the root's position and loses that line.
    EXPECT_EQ(unwritten_inline_comment(root, value, NullStyle::Empty), UnwrittenComment::OnBlockCollectionRoot);
}

TEST(CommentPlaces, OnlyAKeyWrittenAfterAQuestionMarkCarriesAnInlineComment) {
    // One character over kMaxImplicitKeyChars forces the key into the "?" form.
    const std::string long_key(kMaxImplicitKeyChars + 1, 'k');
    const struct {
        std::string text;
        std::string key;
        bool written;
    } cases[] = {
        {"a: 1\n", "a", false},
        {"? a\n: 1\n", "a", true},
        {"? |\n  a\n: 1\n", "a\n", true},
        {"'a': 1\n", "a", false},
        {long_key + ": 1\n", long_key, true},
    };
    for (const auto& c : cases) {
        DocumentPayload payload = load_payload(c.text);
        // KeyNodeSegment addresses the key node itself, not the value under it.
        const NodePath key{KeyNodeSegment{c.key, 0}};
        ASSERT_NE(walk_path(payload.documents.front(), key), nullptr) << c.text;
        const auto reason = unwritten_inline_comment(payload.documents.front(), key, NullStyle::Empty);
        // Keys written after "?" expect no reason; the implicit ones expect OnImplicitKey.
        EXPECT_EQ(reason, c.written ? std::nullopt : std::optional(UnwrittenComment::OnImplicitKey)) << c.text;
    }
}

}  // namespace
}  // namespace ostrel
