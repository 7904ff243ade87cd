// Whole-tree operations on YamlValue, all without recursion.
//
// Trees can be far deeper than the decoder's nesting limit (alias copies
// nest inside each other), and callers may run on 256 KiB Python threads, so
// every walk here keeps its own work list on the heap instead of the call
// stack: destruction detaches children onto a stack before anything is
// freed, copying and equality walk (source, target) pairs, the rendering
// walks a list of pending nodes and literal pieces (debug_render.cpp).
#include "value/value.hpp"

#include <string_view>

namespace ostrel {
namespace {

constexpr std::size_t kSequence = static_cast<std::size_t>(ValueKind::Sequence);
constexpr std::size_t kMapping = static_cast<std::size_t>(ValueKind::Mapping);
constexpr std::size_t kTagged = static_cast<std::size_t>(ValueKind::Tagged);

// Whether `v` owns children that freeing it must free: a non-empty heap
// list or a heap box. Arena collections free nothing themselves.
bool has_children(const YamlValue& v) noexcept {
    switch (v.data.index()) {
        case kSequence: {
            const auto& items = std::get<kSequence>(v.data).items;
            return !items.empty() && !items.in_arena();
        }
        case kMapping: {
            const auto& pairs = std::get<kMapping>(v.data).pairs;
            return !pairs.empty() && !pairs.in_arena();
        }
        case kTagged: {
            const ValueBox& box = std::get<kTagged>(v.data).value;
            return box && !box.in_arena();
        }
        default: return false;
    }
}

bool has_grandchildren(const YamlValue& v) noexcept {
    if (!has_children(v)) return false;
    switch (v.data.index()) {
        case kSequence:
            for (const YamlValue& item : std::get<kSequence>(v.data).items)
                if (has_children(item)) return true;
            return false;
        case kMapping:
            for (const MappingPair& pair : std::get<kMapping>(v.data).pairs)
                if (has_children(pair.key) || has_children(pair.value)) return true;
            return false;
        case kTagged: return has_children(*std::get<kTagged>(v.data).value);
        default: return false;
    }
}

// Moves every child that has children of its own onto `stack` and frees the
// rest, leaving `v` without children. Only called when has_children(v).
void detach_children(YamlValue& v, std::vector<YamlValue>& stack) {
    switch (v.data.index()) {
        case kSequence: {
            auto& items = std::get<kSequence>(v.data).items;
            for (YamlValue& item : items)
                if (has_children(item)) stack.push_back(std::move(item));
            items = ItemList();
            break;
        }
        case kMapping: {
            auto& pairs = std::get<kMapping>(v.data).pairs;
            for (MappingPair& pair : pairs) {
                if (has_children(pair.key)) stack.push_back(std::move(pair.key));
                if (has_children(pair.value)) stack.push_back(std::move(pair.value));
            }
            pairs = PairList();
            break;
        }
        case kTagged: {
            auto& inner = std::get<kTagged>(v.data).value;
            if (has_children(*inner)) stack.push_back(std::move(*inner));
            inner.reset();
            break;
        }
        default: break;
    }
}

// Text for a copy: with an arena, owned text is copied into it; without,
// the Text copy rules apply (owned is duplicated, borrowed stays borrowed).
Text copy_text(const Text& text, Arena* arena) {
    if (arena && text.owned()) return Text::borrow(arena->copy(text.view()));
    return text;
}

// Copies a value that has no children (a scalar or an empty collection).
void copy_leaf(const YamlValue& src, YamlValue& dst, Arena* arena) {
    switch (src.data.index()) {
        case kSequence: dst.data.emplace<kSequence>(SequenceValue{ItemList(arena)}); break;
        case kMapping: dst.data.emplace<kMapping>(MappingValue{PairList(arena)}); break;
        case kTagged: dst.data.emplace<kTagged>(TaggedValue{copy_text(src.tagged().tag, arena), nullptr}); break;
        case static_cast<std::size_t>(ValueKind::String):
            dst.data.emplace<StringValue>(StringValue{copy_text(src.as_string(), arena)});
            break;
        case static_cast<std::size_t>(ValueKind::BigInt):
            dst.data.emplace<BigIntValue>(BigIntValue{copy_text(src.as_big_int(), arena)});
            break;
        default:
            std::visit(
                [&dst](const auto& leaf) {
                    using T = std::decay_t<decltype(leaf)>;
                    if constexpr (!std::is_same_v<T, SequenceValue> && !std::is_same_v<T, MappingValue> &&
                                  !std::is_same_v<T, TaggedValue> && !std::is_same_v<T, StringValue> &&
                                  !std::is_same_v<T, BigIntValue>)
                        dst.data.emplace<T>(leaf);
                },
                src.data);
            break;
    }
}

// Whether a copy of `v` has children to fill in (a non-empty collection or
// a tagged value), whatever memory `v` lives in.
bool copies_children(const YamlValue& v) noexcept {
    switch (v.data.index()) {
        case kSequence: return !std::get<kSequence>(v.data).items.empty();
        case kMapping: return !std::get<kMapping>(v.data).pairs.empty();
        case kTagged: return std::get<kTagged>(v.data).value != nullptr;
        default: return false;
    }
}

// Copies `src` into `dst` (a Null), one level; children that are collections
// are queued as (source, target) pairs, leaves are copied at once.
using CopyWork = std::vector<std::pair<const YamlValue*, YamlValue*>>;

void copy_one_level(const YamlValue& src, YamlValue& dst, Arena* arena, CopyWork& work) {
    auto copy_child = [&work, arena](const YamlValue& s, YamlValue& d) {
        if (copies_children(s))
            work.emplace_back(&s, &d);
        else
            copy_leaf(s, d, arena);
    };
    switch (src.data.index()) {
        case kSequence: {
            const auto& from = src.items();
            dst.data.emplace<kSequence>(SequenceValue{ItemList(from.size(), arena)});
            auto& to = dst.items();
            for (std::size_t i = 0; i < from.size(); ++i) copy_child(from[i], to[i]);
            break;
        }
        case kMapping: {
            const auto& from = src.pairs();
            dst.data.emplace<kMapping>(MappingValue{PairList(from.size(), arena)});
            auto& to = dst.pairs();
            for (std::size_t i = 0; i < from.size(); ++i) {
                copy_child(from[i].key, to[i].key);
                copy_child(from[i].value, to[i].value);
            }
            break;
        }
        case kTagged: {
            const TaggedValue& from = src.tagged();
            Text tag = copy_text(from.tag, arena);
            dst = arena ? YamlValue::tagged(*arena, std::move(tag), YamlValue{})
                        : YamlValue::tagged(std::move(tag), YamlValue{});
            if (from.value) copy_child(*from.value, *dst.tagged().value);
            break;
        }
        default: copy_leaf(src, dst, arena); break;
    }
}

YamlValue deep_copy(const YamlValue& src, Arena* arena) {
    YamlValue root;
    if (!copies_children(src)) {
        copy_leaf(src, root, arena);
        return root;
    }
    CopyWork work;
    work.reserve(32);
    copy_one_level(src, root, arena, work);
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        copy_one_level(*from, *to, arena, work);
    }
    return root;
}

bool leaves_equal(const YamlValue& a, const YamlValue& b) noexcept {
    switch (a.kind()) {
        case ValueKind::Null: return true;
        case ValueKind::Bool: return a.as_bool() == b.as_bool();
        case ValueKind::Int: return a.as_int() == b.as_int();
        case ValueKind::BigInt: return a.as_big_int() == b.as_big_int();
        case ValueKind::Float: return a.as_float() == b.as_float();
        case ValueKind::String: return a.as_string() == b.as_string();
        case ValueKind::Timestamp: return a.as_timestamp() == b.as_timestamp();
        default: return false;
    }
}

}  // namespace

YamlValue& YamlValue::operator=(YamlValue&& other) noexcept {
    if (this != &other) {
        // `other` may live inside this tree: take it before the old tree goes.
        Storage incoming = std::move(other.data);
        YamlValue old(std::move(data));
        data = std::move(incoming);
    }
    return *this;
}

YamlValue::YamlValue(const YamlValue& other) : YamlValue(deep_copy(other, nullptr)) {}

YamlValue& YamlValue::operator=(const YamlValue& other) {
    if (this != &other) *this = deep_copy(other, nullptr);
    return *this;
}

YamlValue::~YamlValue() {
    // Leaves and collections of leaves free through the variant with one
    // level of nesting at most; anything deeper goes through a work list.
    if (!has_grandchildren(*this)) return;
    std::vector<YamlValue> stack;
    stack.reserve(32);
    detach_children(*this, stack);
    while (!stack.empty()) {
        YamlValue v = std::move(stack.back());
        stack.pop_back();
        detach_children(v, stack);
    }
}

YamlValue YamlValue::mapping(PairList pairs) { return YamlValue(Storage(MappingValue{std::move(pairs)})); }

YamlValue YamlValue::mapping() { return YamlValue(Storage(MappingValue{})); }

YamlValue YamlValue::tagged(Text tag, YamlValue inner) {
    return YamlValue(Storage(TaggedValue{std::move(tag), std::make_unique<YamlValue>(std::move(inner))}));
}

YamlValue YamlValue::tagged(Arena& arena, Text tag, YamlValue inner) {
    return YamlValue(Storage(TaggedValue{std::move(tag), ValueBox::build_in(arena, std::move(inner))}));
}

bool operator==(const YamlValue& a, const YamlValue& b) {
    std::vector<std::pair<const YamlValue*, const YamlValue*>> work;
    work.emplace_back(&a, &b);
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        if (x->data.index() != y->data.index()) return false;
        switch (x->data.index()) {
            case kSequence: {
                const auto& xs = x->items();
                const auto& ys = y->items();
                if (xs.size() != ys.size()) return false;
                for (std::size_t i = 0; i < xs.size(); ++i) work.emplace_back(&xs[i], &ys[i]);
                break;
            }
            case kMapping: {
                const auto& xs = x->pairs();
                const auto& ys = y->pairs();
                if (xs.size() != ys.size()) return false;
                for (std::size_t i = 0; i < xs.size(); ++i) {
                    work.emplace_back(&xs[i].key, &ys[i].key);
                    work.emplace_back(&xs[i].value, &ys[i].value);
                }
                break;
            }
            case kTagged: {
                const TaggedValue& xt = x->tagged();
                const TaggedValue& yt = y->tagged();
                if (xt.tag != yt.tag || (xt.value == nullptr) != (yt.value == nullptr)) return false;
                if (xt.value) work.emplace_back(xt.value.get(), yt.value.get());
                break;
            }
            default:
                if (!leaves_equal(*x, *y)) return false;
                break;
        }
    }
    return true;
}

void drop_value_tree(YamlValue&& value) { YamlValue doomed(std::move(value)); }

YamlValue copy_value(const YamlValue& value, Arena* arena) { return deep_copy(value, arena); }

bool value_tree_in_arena(const YamlValue& root, const Arena& arena) {
    auto text_ok = [](const Text& text) { return !text.owned(); };
    auto list_ok = [&arena](const auto& list) {
        return list.data() == nullptr || (list.in_arena() && list.arena() == &arena && arena.contains(list.data()));
    };
    std::vector<const YamlValue*> work{&root};
    while (!work.empty()) {
        const YamlValue* v = work.back();
        work.pop_back();
        switch (v->data.index()) {
            case static_cast<std::size_t>(ValueKind::String):
                if (!text_ok(v->as_string())) return false;
                break;
            case static_cast<std::size_t>(ValueKind::BigInt):
                if (!text_ok(v->as_big_int())) return false;
                break;
            case kSequence:
                if (!list_ok(v->items())) return false;
                for (const YamlValue& item : v->items()) work.push_back(&item);
                break;
            case kMapping:
                if (!list_ok(v->pairs())) return false;
                for (const MappingPair& pair : v->pairs()) {
                    work.push_back(&pair.key);
                    work.push_back(&pair.value);
                }
                break;
            case kTagged: {
                const TaggedValue& t = v->tagged();
                if (!text_ok(t.tag)) return false;
                if (t.value) {
                    if (!t.value.in_arena() || !arena.contains(t.value.get())) return false;
                    work.push_back(t.value.get());
                }
                break;
            }
            default: break;
        }
    }
    return true;
}

std::uint32_t count_value_nodes(const YamlValue& value) {
    std::uint32_t count = 0;
    std::vector<const YamlValue*> work;
    work.push_back(&value);
    while (!work.empty()) {
        const YamlValue* v = work.back();
        work.pop_back();
        ++count;  // unsigned: wraps at 32 bits
        switch (v->data.index()) {
            case kSequence:
                for (const YamlValue& item : v->items()) work.push_back(&item);
                break;
            case kMapping:
                for (const MappingPair& pair : v->pairs()) {
                    work.push_back(&pair.key);
                    work.push_back(&pair.value);
                }
                break;
            case kTagged:
                if (v->tagged().value) work.push_back(v->tagged().value.get());
                break;
            default: break;
        }
    }
    return count;
}

}  // namespace ostrel
