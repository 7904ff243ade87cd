// The parts of the grammar walk that do not depend on the builder: fault
// messages, directive runs and "%TAG" handles.

#include "decode/grammar_walk.hpp"

#include "decode/messages.hpp"
#include "common/unicode_words.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {

namespace msg = decode_messages;

// The wording comes from decode_messages. Only UndefinedTagHandle, UnknownAlias and
// DuplicateTagDirective use `detail`, and NestingTooDeep fills in kMaxNestingDepth. A value
// outside the enum yields an empty message.
std::string grammar_message(GrammarFault fault, std::string_view detail) {
    switch (fault) {
        case GrammarFault::NestingTooDeep:
            return fill_message(msg::kNestingTooDeep, {std::to_string(kMaxNestingDepth)});
        case GrammarFault::TwoAnchors: return std::string(msg::kTwoAnchors);
        case GrammarFault::UndefinedTagHandle: return fill_message(msg::kUndefinedTagHandle, {detail});
        case GrammarFault::AliasWithProperties: return std::string(msg::kAliasWithProperties);
        case GrammarFault::UnknownAlias: return fill_message(msg::kUnknownAlias, {detail});
        case GrammarFault::BlockCollectionKey: return std::string(msg::kBlockCollectionKey);
        case GrammarFault::ExpectedColon: return std::string(msg::kExpectedColon);
        case GrammarFault::ContentAfterItem: return std::string(msg::kContentAfterItem);
        case GrammarFault::TrailingContent: return std::string(msg::kTrailingContent);
        case GrammarFault::InvalidYamlDirective: return std::string(msg::kInvalidYamlDirective);
        case GrammarFault::DuplicateYamlDirective: return std::string(msg::kDuplicateYamlDirective);
        case GrammarFault::DuplicateTagDirective: return fill_message(msg::kDuplicateTagDirective, {detail});
        case GrammarFault::DirectiveWithoutDocument: return std::string(msg::kDirectiveWithoutDocument);
    }
    return {};
}

namespace {

// Empty text does not count as digits, so a version such as "1." or ".2" fails.
bool is_ascii_digits(std::string_view s) noexcept {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "digits.digits", exactly one ".".
bool is_version_number(std::string_view word) noexcept {
    // Only the first "." splits the word: "1.2.3" leaves "2.3", which is not all digits, so it
    // fails.
    std::size_t dot = word.find('.');
    return dot != std::string_view::npos && is_ascii_digits(word.substr(0, dot)) &&
           is_ascii_digits(word.substr(dot + 1));
}

}  // namespace

// `cursor` must stand on a valid event, because the first span is read before the loop. Each
// directive's text is split into words. For "YAML 1.2 # note" the third word starts with "#" and
// passes, while "YAML 1.2 x" fails.
std::optional<DirectiveFault> read_directive_run(std::span<const YamlEvent> events, std::uint32_t& cursor,
                                                 TagHandles& handles) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    const Span first_span = events[cursor].span;
    bool yaml_seen = false;
    for (; cursor < count && events[cursor].kind == EventKind::Directive; cursor++) {
        const YamlEvent& ev = events[cursor];
        std::string_view line = ev.text.view();
        std::size_t pos = 0;
        std::string_view name = next_word(line, pos);
        if (name == "YAML") {
            std::string_view version = next_word(line, pos);
            std::string_view after = next_word(line, pos);
            if (!is_version_number(version) || (!after.empty() && after.front() != '#'))
                return DirectiveFault{GrammarFault::InvalidYamlDirective, ev.span, {}};
            if (yaml_seen) return DirectiveFault{GrammarFault::DuplicateYamlDirective, ev.span, {}};
            yaml_seen = true;  // the version itself was read before decoding began
        } else if (name == "TAG") {
            std::string_view handle = next_word(line, pos);
            std::string_view prefix = next_word(line, pos);
            // A TAG line without a prefix, or whose handle does not start and end with "!", is
            // skipped without a fault. A lone "!" passes both tests, so "%TAG ! p" declares the
            // local handle.
            if (prefix.empty() || !handle.starts_with('!') || !handle.ends_with('!')) continue;
            // The fault's detail borrows the directive's text.
            if (handles.contains(handle)) return DirectiveFault{GrammarFault::DuplicateTagDirective, ev.span, handle};
            handles.emplace(std::string(handle), std::string(prefix));
        }
        // Unknown directives are ignored.
    }
    // This also fails when the run reaches the end of the list; the fault points at the run's
    // first directive.
    if (cursor >= count || events[cursor].kind != EventKind::DocumentStart)
        return DirectiveFault{GrammarFault::DirectiveWithoutDocument, first_span, {}};
    return std::nullopt;
}

std::string_view undeclared_tag_handle(const TagHandles& handles, std::string_view tag) noexcept {
    // "!!x", verbatim "!<...>" tags, tags without a leading "!" and one-character tags are never
    // named handles.
    if (tag.size() < 2 || tag.front() != '!' || tag[1] == '!' || tag[1] == '<') return {};
    std::size_t second = tag.find('!', 1);
    // A local tag "!x" has no second "!" and needs no declaration.
    if (second == std::string_view::npos) return {};
    std::string_view name = tag.substr(0, second + 1);
    // For example, "!e!foo" with no "%TAG !e!" yields "!e!", a view into `tag`.
    return handles.contains(name) ? std::string_view() : name;
}

void expand_tag(const TagHandles& handles, std::string_view tag, std::string& out) {
    // `out` may hold an earlier tag, so it is cleared before any branch writes.
    out.clear();
    if (tag.empty() || tag.starts_with("!<") || tag.front() != '!') {
        out.assign(tag);
        return;
    }
    if (tag.starts_with("!!")) {
        auto handle = handles.find(std::string_view("!!"));
        // Without a "%TAG !!", "!!int" becomes kCoreTagPrefix followed by "int".
        out.assign(handle != handles.end() ? std::string_view(handle->second) : kCoreTagPrefix);
        out.append(tag.substr(2));
        return;
    }
    // "!name!suffix": a named handle (declared, as checked before).
    std::size_t second = tag.find('!', 1);
    if (second != std::string_view::npos) {
        auto handle = handles.find(tag.substr(0, second + 1));
        if (handle != handles.end()) out.assign(handle->second);
        out.append(tag.substr(second + 1));
        return;
    }
    // A local tag "!suffix" (or "!" alone), redirected only by a "%TAG !".
    auto handle = handles.find(std::string_view("!"));
    // With "%TAG ! p", "!x" becomes "px"; otherwise the tag is kept as written, with its "!".
    if (handle != handles.end()) {
        out.assign(handle->second);
        out.append(tag.substr(1));
    } else {
        out.assign(tag);
    }
}

}  // namespace ostrel
