// Short builders for value trees in the emitter tests.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value.hpp"

namespace ostrel::test {

// Each builder wraps one YamlValue factory so that test trees read like the YAML they stand for;
// strings, big integers and tag names pass through Text::own rather than being held as bare views.
inline YamlValue N() { return YamlValue::null(); }
inline YamlValue B(bool b) { return YamlValue::boolean(b); }
inline YamlValue I(std::int64_t i) { return YamlValue::integer(i); }
inline YamlValue F(double d) { return YamlValue::floating(d); }
inline YamlValue S(std::string_view s) { return YamlValue::string(Text::own(s)); }
inline YamlValue Big(std::string_view s) { return YamlValue::big_int(Text::own(s)); }
inline YamlValue Tag(std::string_view tag, YamlValue v) { return YamlValue::tagged(Text::own(tag), std::move(v)); }
// Month and day are narrowed to the std::uint8_t fields of YamlDate, while the year stays an int.
inline YamlValue Date(int y, int m, int d) {
    return YamlValue::timestamp(YamlDate{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)});
}

inline YamlValue Seq(std::initializer_list<YamlValue> items) {
    return YamlValue::sequence(std::vector<YamlValue>(items));
}

// Pairs are copied out one by one because initializer_list elements are const and cannot be moved;
// their order is kept as given.
inline YamlValue Map(std::initializer_list<std::pair<YamlValue, YamlValue>> pairs) {
    std::vector<MappingPair> out;
    for (const auto& [k, v] : pairs) out.push_back(MappingPair{k, v});
    return YamlValue::mapping(std::move(out));
}

}  // namespace ostrel::test
