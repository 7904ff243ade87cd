/*
 * Helpers for the nodes that replace a directive: placing a result zero-width at the directive,
 * reading a scalar argument, and recording where a result came from. keep_directive_marks runs as
 * a result replaces its directive, and set_outer_source nests sources when an included root was
 * itself a directive.
 */
#include "directives/directive_results.hpp"

#include <utility>
#include <vector>

namespace ostrel {

void place_at_directive(YamlNode& node, const YamlNode& at) {
    node.span = at.span;
    node.end_offset = at.span.offset;
    node.end_line = at.span.line;
    node.end_column = at.span.column;
}

YamlNode new_node_at_directive(NodeKind kind, const YamlNode& at) {
    YamlNode node(std::move(kind));
    place_at_directive(node, at);
    return node;
}

std::optional<std::string_view> scalar_text(const YamlNode& node) {
    if (!node.is(NodeType::Scalar)) return std::nullopt;
    return node.scalar().text.view();
}

IncludeSource make_include_source(std::string_view tag, std::string_view target,
                                  std::optional<std::uint32_t> target_file_id) {
    return IncludeSource{std::string(tag), std::string(target), target_file_id};
}

void keep_directive_marks(YamlNode& result, YamlNode& directive) {
    // The argument is written again from its text: the source of a block
    // scalar argument has no use, and borrows the loaded text.
    directive.comments.raw.reset();
    directive.comments.modified = false;
    // Raw comments are cleared before this test, so a directive that had only those and stood at
    // the result's span keeps no marks; result.source must already be set, as expand_in_place
    // checks before calling.
    if (!directive.anchor && directive.comments == Comments{} && !directive.explicit_start &&
        directive.directives.empty() && !directive.leading_bom && directive.span == result.span) {
        return;
    }
    result.source->marks = DirectiveMarks{.span = directive.span,
                                          .anchor = std::move(directive.anchor),
                                          .comments = std::move(directive.comments),
                                          .explicit_start = directive.explicit_start,
                                          .directives = std::move(directive.directives),
                                          .leading_bom = directive.leading_bom};
}

void set_outer_source(YamlNode& node, IncludeSource outer) {
    if (node.source) {
        IncludeSource replaced = std::move(*node.source);
        // Flattened to one level: a node whose source S held inner [T], given outer O, ends with O
        // holding [S without its inner list, T].
        outer.inner.reserve(replaced.inner.size() + 1);
        std::vector<IncludeSource> deeper = std::move(replaced.inner);
        replaced.inner.clear();
        outer.inner.push_back(std::move(replaced));
        for (IncludeSource& source : deeper) outer.inner.push_back(std::move(source));
    }
    node.source = std::move(outer);
}

}  // namespace ostrel
