// The YAML test suite through the plain decoder: every case without an
// `error` file decodes, every case with one fails (in the scanner or the
// decoder), and where the suite gives `in.json` the documents must match it.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decode/decoder.hpp"
#include "render.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Deliberate differences from a bare YAML 1.2 loader, and how the
// comparison with in.json allows for them:
//  - tags: a non-core tag wraps the value (Tagged); JSON has no tags, so the
//    comparison looks through them;
//  - duplicate keys are all kept in the mapping; JSON objects hold the last
//    one, so the comparison collapses them the same way;
//  - "<<" is a merge key in every mode (PyYAML users expect it); the suite
//    reads it as a plain key, but no suite case with in.json uses it.
// Cases whose data still differ on purpose are listed here with the reason
// (none at present).
const std::map<std::string, std::string> kDeliberateDataDifferences = {};

// Invalid cases that the scanner accepts on purpose (the decoder has nothing
// to check there). A tag suffix keeps a "]" or "}" that closes a bracket
// opened inside it, so "!foo[x] a" has the tag "!foo[x]" and "!invalid{}tag"
// is a tag too.
const std::map<std::string, std::string> kKnownScannerFaults = {
    {"LHL4", "brackets opened inside a tag shorthand are part of the tag"},
};

// --- A small JSON reader for in.json: a stream of JSON values. ---

struct JsonValue {
    // kind says which of the other fields holds the value; fields the kind does not use keep their
    // defaults.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    // A Number keeps its raw text unparsed, and matches converts it with from_chars. A String
    // holds the decoded UTF-8 bytes.
    std::string text;  // number text or string
    std::vector<JsonValue> items;
    // Members keep source order and any repeated keys because they are a vector of pairs, not a
    // map; lookups in matches are linear searches.
    std::vector<std::pair<std::string, JsonValue>> members;
};

// Recursive-descent reader over a borrowed string_view, so the text must outlive the reader. pos_
// only moves forward, and each read method returns false at the first byte it cannot accept,
// leaving pos_ wherever it stopped.
class JsonReader {
public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    // Reads whitespace-separated top-level values to the end of the text, since in.json holds one
    // JSON value per YAML document. Empty or all-whitespace text yields an empty vector, and any
    // malformed value makes the whole result nullopt.
    std::optional<std::vector<JsonValue>> read_all() {
        std::vector<JsonValue> values;
        for (;;) {
            skip_space();
            if (pos_ >= s_.size()) return values;
            JsonValue v;
            if (!read_value(v)) return std::nullopt;
            values.push_back(std::move(v));
        }
    }

private:
    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Consumes word only when it matches in full at pos_. substr clamps at the end, so a shorter
    // tail simply fails the comparison.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    // Encodes one code point as 1 to 4 UTF-8 bytes. For example, 0xE9 is below 0x800, so it
    // becomes 0xC0|0x03 = 0xC3 followed by 0x80|0x29 = 0xA9.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Needs exactly four hex digits. If from_chars stops early, as on "12g4", ptr falls short of
    // the fourth digit and the read fails without advancing.
    bool read_hex4(std::uint32_t& cp) {
        if (pos_ + 4 > s_.size()) return false;
        auto res = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, cp, 16);
        if (res.ptr != s_.data() + pos_ + 4) return false;
        pos_ += 4;
        return true;
    }
    // Expects pos_ on the opening quote and leaves it just past the closing quote. Any byte other
    // than a backslash is copied unchanged.
    bool read_string(std::string& out) {
        ++pos_;  // opening quote
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '/': out += '/'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!read_hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && literal("\\u")) {
                        std::uint32_t low = 0;
                        if (!read_hex4(low)) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        // Input that runs out before the closing quote is an unterminated string.
        if (pos_ >= s_.size()) return false;
        ++pos_;
        return true;
    }
    // Dispatches on the first non-space byte. Objects and arrays call read_value for each element,
    // so nesting depth is bounded only by the stack.
    bool read_value(JsonValue& v) {
        skip_space();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++pos_;
            skip_space();
            // An empty object: step past "}" and succeed at once.
            if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
            for (;;) {
                skip_space();
                if (pos_ >= s_.size() || s_[pos_] != '"') return false;
                std::string key;
                if (!read_string(key)) return false;
                skip_space();
                if (!literal(":")) return false;
                JsonValue member;
                if (!read_value(member)) return false;
                v.members.emplace_back(std::move(key), std::move(member));
                skip_space();
                if (literal(",")) continue;
                // After a member, anything but "," must be the closing brace. A trailing comma
                // fails because the next pass expects a quoted key.
                return literal("}");
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Array;
            ++pos_;
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
            for (;;) {
                JsonValue item;
                if (!read_value(item)) return false;
                v.items.push_back(std::move(item));
                skip_space();
                if (literal(",")) continue;
                // A trailing comma fails here too: read_value then meets "]", which no branch
                // accepts.
                return literal("]");
            }
        }
        if (c == '"') {
            v.kind = JsonValue::String;
            return read_string(v.text);
        }
        if (literal("null")) return v.kind = JsonValue::Null, true;
        if (literal("true")) return v.kind = JsonValue::Bool, v.boolean = true, true;
        if (literal("false")) return v.kind = JsonValue::Bool, v.boolean = false, true;
        // A number is the longest run of sign, digit, dot and exponent characters, with no check
        // of its grammar; the text is parsed only when compared.
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[pos_]) != std::string_view::npos) ++pos_;
        if (pos_ == start) return false;
        v.kind = JsonValue::Number;
        v.text = std::string(s_.substr(start, pos_ - start));
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// --- Comparing a decoded value with the suite's JSON. ---

std::optional<double> number_of(const YamlValue& v) {
    // Maps each numeric YAML kind to a double, so a JSON number can match an int, a float or a big
    // integer. Every other kind yields nullopt, which fails a Number match.
    switch (v.kind()) {
        case ValueKind::Int: return static_cast<double>(v.as_int());
        case ValueKind::Float: return v.as_float();
        case ValueKind::BigInt: {
            std::string digits;
            // Underscores and plus signs are dropped because from_chars accepts neither; "+1_000"
            // becomes "1000".
            for (char c : v.as_big_int().view())
                if (c != '_' && c != '+') digits += c;
            double d = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), d);
            return d;
        }
        default: return std::nullopt;
    }
}

// The text a scalar key stands for in a JSON object.
std::optional<std::string> key_text(const YamlValue& v) {
    // Null, booleans and ints take their JSON spelling, so the YAML key 1 and the string key "1"
    // both become "1". Floats, big integers and collections give nullopt, and the enclosing
    // mapping then fails to match.
    switch (v.kind()) {
        case ValueKind::String: return std::string(v.as_string().view());
        case ValueKind::Null: return std::string("null");
        case ValueKind::Bool: return std::string(v.as_bool() ? "true" : "false");
        case ValueKind::Int: return std::to_string(v.as_int());
        case ValueKind::Tagged: return key_text(*v.tagged().value);
        default: return std::nullopt;
    }
}

bool matches(const YamlValue& y, const JsonValue& j) {
    // Tags are stripped before anything else, at every depth, so "!foo [a]" matches ["a"].
    if (y.is(ValueKind::Tagged)) return matches(*y.tagged().value, j);  // JSON has no tags
    switch (j.kind) {
        case JsonValue::Null: return y.is(ValueKind::Null);
        case JsonValue::Bool: return y.is(ValueKind::Bool) && y.as_bool() == j.boolean;
        case JsonValue::String: return y.is(ValueKind::String) && y.as_string().view() == j.text;
        case JsonValue::Number: {
            auto n = number_of(y);
            if (!n) return false;
            double expected = 0;
            std::from_chars(j.text.data(), j.text.data() + j.text.size(), expected);
            // Exact equality first, then a relative tolerance of 1e-12 times the expected value.
            // When the expected value is 0, the tolerance is 0 and only an exact zero matches.
            return *n == expected || std::fabs(*n - expected) <= 1e-12 * std::fabs(expected);
        }
        case JsonValue::Array: {
            if (!y.is(ValueKind::Sequence) || y.items().size() != j.items.size()) return false;
            for (std::size_t i = 0; i < j.items.size(); ++i)
                if (!matches(y.items()[i], j.items[i])) return false;
            return true;
        }
        case JsonValue::Object: {
            // JSON objects hold each key once: the last YAML value wins.
            if (!y.is(ValueKind::Mapping)) return false;
            // Collapses keys in first-seen order, with later duplicates overwriting the value
            // pointer. For "a: 1\na: 2" this leaves one entry, a pointing at 2, which is what a
            // JSON object keeps.
            std::vector<std::pair<std::string, const YamlValue*>> pairs;
            for (const MappingPair& p : y.pairs()) {
                auto key = key_text(p.key);
                if (!key) return false;
                auto found = std::find_if(pairs.begin(), pairs.end(), [&](auto& e) { return e.first == *key; });
                if (found != pairs.end()) {
                    found->second = &p.value;
                } else {
                    pairs.emplace_back(*key, &p.value);
                }
            }
            // Sizes are compared first, so finding every JSON key among the collapsed keys means
            // both sides have the same key set.
            if (pairs.size() != j.members.size()) return false;
            for (const auto& [key, value] : j.members) {
                auto found = std::find_if(pairs.begin(), pairs.end(), [&](auto& e) { return e.first == key; });
                if (found == pairs.end() || !matches(*found->second, value)) return false;
            }
            return true;
        }
    }
    // Reached only if j.kind holds a value outside the enum; every listed kind returns inside the
    // switch.
    return false;
}

// Reads the whole file in binary mode so line endings reach the decoder unchanged. The stream is
// not checked, so an unreadable file yields an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A case is a directory holding in.yaml. An error file marks the case invalid, and in.json, when
// present, gives the expected data. Failures are collected and reported after the summary line, so
// one run shows every failing case.
TEST(Conformance, YamlTestSuite) {
    const fs::path root = fs::path(OSTREL_SHARED_DIR) / "testdata" / "yaml-test-suite";
    if (!fs::exists(root)) GTEST_SKIP() << "no test suite at " << root;

    std::vector<fs::path> cases;
    // Cases are found by the in.yaml they contain and then sorted, so failures print in a stable
    // order.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() == "in.yaml")
            cases.push_back(entry.path().parent_path());
    std::sort(cases.begin(), cases.end());

    int valid = 0, valid_ok = 0, invalid = 0, invalid_ok = 0, with_json = 0, json_ok = 0, json_known = 0;
    std::vector<std::string> failures;
    for (const fs::path& dir : cases) {
        // The id is the path relative to the suite root, which is how kKnownScannerFaults and
        // kDeliberateDataDifferences name cases.
        std::string id = fs::relative(dir, root).string();
        std::string text = read_file(dir / "in.yaml");
        bool should_fail = fs::exists(dir / "error");
        // Every case uses default options: no timestamps and the default resolver mode.
        auto decoded = decode_stream(text, DecodeOptions{});
        if (should_fail) {
            ++invalid;
            if (!decoded) {
                ++invalid_ok;
            } else if (auto known = kKnownScannerFaults.find(id); known != kKnownScannerFaults.end()) {
                std::printf("known scanner fault %s: %s\n", id.c_str(), known->second.c_str());
            } else {
                failures.push_back(id + ": decoded, but the suite expects an error");
            }
            continue;
        }
        ++valid;
        if (!decoded) {
            failures.push_back(id + ": " + decoded.error().message + " at line " +
                               std::to_string(decoded.error().span.line + 1));
            continue;
        }
        ++valid_ok;
        if (!fs::exists(dir / "in.json")) continue;
        ++with_json;
        auto expected = JsonReader(read_file(dir / "in.json")).read_all();
        // A JSON read failure or a differing document count fails the case before any document is
        // compared.
        bool same = expected && expected->size() == decoded->documents.size();
        // Comparison stops at the first document that does not match.
        for (std::size_t i = 0; same && i < expected->size(); ++i)
            same = matches(decoded->documents[i], (*expected)[i]);
        if (same) {
            ++json_ok;
        } else if (kDeliberateDataDifferences.contains(id)) {
            ++json_known;
        } else {
            std::string got;
            // The decoded documents are rendered and joined with " | " so the failure message
            // shows what was produced.
            for (const YamlValue& doc : decoded->documents) got += testing::render(doc) + " | ";
            failures.push_back(id + ": data differs from in.json: " + got);
        }
    }
    std::printf("yaml-test-suite: valid %d/%d decode, invalid %d/%d fail, in.json %d/%d match (%d known differences)\n",
                valid_ok, valid, invalid_ok, invalid, json_ok, with_json, json_known);
    // Each collected failure is reported as its own non-fatal failure, so all of them appear in
    // one run.
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace ostrel
