// Mappings and sequences of the plain decoder: the key policies (complex
// keys, duplicates found by canonical key text) and the single-pair mappings
// of flow sequences. Which events make a collection is the grammar walk's.

#include <string>
#include <utility>

#include "decode/decode_context.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "value/key_identity.hpp"

namespace ostrel {

namespace msg = decode_messages;

bool DecodeContext::check_complex_key(const YamlValue& key, Span key_span) {
    if (!reject_complex) return true;
    if (key.is(ValueKind::Sequence))
        return fail(fill_message(msg::kComplexKey, {"a sequence"}), key_span, LoadErrorKind::ComplexKey);
    if (key.is(ValueKind::Mapping))
        return fail(fill_message(msg::kComplexKey, {"a mapping"}), key_span, LoadErrorKind::ComplexKey);
    return true;
}

bool DecodeContext::check_duplicate_key(std::unique_ptr<SeededSet<std::string>>& seen, const YamlValue& key,
                                        Span key_span) {
    if (is_merge_key(key)) return true;  // any number of "<<" may stand in one mapping
    if (!dup_error && !dup_warn) return true;
    if (!seen) seen = std::make_unique<SeededSet<std::string>>();
    if (seen->insert(key_fingerprint(key, tags)).second) return true;
    std::string display = key_display_text(key);
    if (dup_error) return fail(fill_message(msg::kDuplicateKeyError, {display}), key_span, LoadErrorKind::DuplicateKey);
    std::string line = std::to_string(key_span.line + 1);
    std::string column = std::to_string(key_span.column + 1);
    warnings.push_back(fill_message(msg::kDuplicateKeyWarning, {display, line, column}));
    return true;
}

bool DecodeContext::merge_pairs_now(PairList& pairs, Span span) {
    return charge_alias_nodes(*this, merge_mapping_pairs(pairs, tags), span);
}

// A single-pair mapping inside a flow sequence ("[a: 1]"): the complex-key
// check applies, duplicates cannot arise. Its key may be a node read as an
// item before the ":" showed it to be a key ("[{<<: x}: 1]").
bool DecodeContext::single_pair(YamlValue&& key, YamlValue&& value, Span key_span, const Span*, bool, YamlValue& out) {
    if (!check_complex_key(key, key_span)) return false;
    if (merge_seen && !merge_at_end && scalar_key(&key) == nullptr) return defer_merges();
    const bool merges = is_merge_key(key);
    PairList pairs(1, arena);
    pairs[0].key = std::move(key);
    pairs[0].value = std::move(value);
    if (merges && !merge_at_end && !merge_pairs_now(pairs, key_span)) return false;
    out.set<ValueKind::Mapping>(MappingValue{std::move(pairs)});
    return true;
}

}  // namespace ostrel
