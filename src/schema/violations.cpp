/*
 * Renders an instance path as its "$" text and wraps a message, that text and a span into a
 * violation. The text is built only here, by walking the chain of steps from a step up to the
 * root.
 */
#include "schema/violations.hpp"

#include <charconv>

namespace ostrel {

std::string InstancePath::text() const {
    std::vector<const InstancePath*> steps;
    // The root step, whose parent is null, adds nothing beyond the leading "$".
    for (const InstancePath* at = this; at->parent; at = at->parent) steps.push_back(at);
    std::string out = "$";
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if ((*step)->is_index) {
            char buf[16];
            auto result = std::to_chars(buf, buf + sizeof buf, (*step)->index);
            out += '[';
            out.append(buf, result.ptr);
            out += ']';
        } else {
            out += '.';
            out += (*step)->key;
        }
    }
    return out;
}

SchemaViolation make_schema_violation(Span span, const InstancePath& path, std::string message) {
    return SchemaViolation{std::move(message), path.text(), span};
}

}  // namespace ostrel
