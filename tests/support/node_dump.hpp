// A readable dump of node trees, one line per node, for tests and
// debugging: every field that differs from its default is shown.
//
//     map @0:0-1:4 ---
//       ? plain "a" @0:0-0:1 head=[" note"]
//       : seq[] @0:3-0:9 inline=" web" spaces=2 pad=1
//         - plain "80" @0:4-0:6
//
// Roles: "? " keys, ": " values, "- " items. Kinds: map, map{}, seq, seq[],
// null, *alias, and scalars by style (plain, single, double, literal,
// folded) with their text. Positions are 0-based "line:column" of `span`
// and of the end fields; with offsets, "line:column/offset". Then &anchor,
// the tag as written, explicit-key, the root's "---", %"directive" and bom,
// and the Comments fields (blank, head, inline, spaces, pad, compact, raw,
// foot, modified), synthetic and source: the directive's tag, argument and
// file, then where it stood ("at=", when the node stands elsewhere: an
// included document) and what was written with it, in the same notation.
#pragma once

#include <string>
#include <vector>

#include "nodes/yaml_node.hpp"

namespace ostrel {

struct NodeDumpOptions {
    bool positions = true;
    bool offsets = false;
};

std::string dump_yaml_node(const YamlNode& node, const NodeDumpOptions& options = {});
// Every root, one after the other.
std::string dump_yaml_documents(const std::vector<YamlNode>& roots, const NodeDumpOptions& options = {});

}  // namespace ostrel
