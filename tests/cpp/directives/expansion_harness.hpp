// Loading texts with directives over a scratch tree, and reading the
// results compactly.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "directives/directive_load.hpp"
#include "support/node_dump.hpp"
#include "temp_tree.hpp"

namespace ostrel::testing {

// A node tree as flow YAML: scalars by style ('single', "double", plain),
// `~` for an empty node, `*name` for an alias, and "!tag " before tagged
// nodes. Anchors are shown as "&name ". Recursive: for small trees only.
inline void render_into(std::string& out, const YamlNode& node) {
    if (node.anchor) out += "&" + *node.anchor + " ";
    if (node.tag) out += *node.tag + " ";
    switch (node.type()) {
        case NodeType::Scalar: {
            std::string_view text = node.scalar().text.view();
            switch (node.scalar().style) {
                case ScalarStyle::SingleQuoted: out += "'" + std::string(text) + "'"; break;
                case ScalarStyle::DoubleQuoted: out += "\"" + std::string(text) + "\""; break;
                default: out += text; break;
            }
            break;
        }
        case NodeType::Sequence: {
            out += "[";
            bool first = true;
            for (const YamlNode& item : node.items()) {
                if (!first) out += ", ";
                first = false;
                render_into(out, item);
            }
            out += "]";
            break;
        }
        case NodeType::Mapping: {
            out += "{";
            bool first = true;
            for (const NodePair& pair : node.pairs()) {
                if (!first) out += ", ";
                first = false;
                render_into(out, pair.key);
                out += ": ";
                render_into(out, pair.value);
            }
            out += "}";
            break;
        }
        case NodeType::Alias: out += "*" + std::string(node.alias_name().view()); break;
        case NodeType::Null: out += "~"; break;
    }
}

inline std::string render(const YamlNode& node) {
    std::string out;
    render_into(out, node);
    return out;
}

// Every document, separated by " --- ".
inline std::string render(const std::vector<YamlNode>& documents) {
    std::string out;
    for (const YamlNode& document : documents) {
        if (!out.empty()) out += " --- ";
        out += render(document);
    }
    return out;
}

// The error as "KIND: message"; kinds by name.
inline std::string describe(const IncludeError& error) {
    static const char* const kinds[] = {"IncludeNotFound", "CircularInclude", "IncludeDepth", "IncludeConfinement",
                                        "SecretNotFound",  "EnvVarNotFound",  "FileParse",    "InvalidDirective"};
    return std::string(kinds[static_cast<int>(error.kind)]) + ": " + error.message;
}

// Loads with the tree's "conf" directory (or the given one) as include root
// and the loaded text at conf/main.yaml.
struct Loader {
    const TempTree& tree;
    DirectiveOptions options;

    explicit Loader(const TempTree& t, std::string_view root = "conf") : tree(t) {
        options.include_dir = tree.path(root);
        options.root_path = tree.path(std::string(root) + "/main.yaml");
        options.includes = true;
    }

    std::expected<DirectiveLoad, IncludeError> load(std::string_view text) const {
        return load_with_directives(text, options);
    }

    // The documents rendered, or the error described.
    std::string operator()(std::string_view text) const {
        auto loaded = load(text);
        if (!loaded) return describe(loaded.error());
        return render(loaded->documents);
    }
};

}  // namespace ostrel::testing
