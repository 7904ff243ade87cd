// What following a reference found, per instance node and target schema,
// for one validation.
//
// Validation is deterministic: the same schema on the same node finds the
// same things, wherever the reference came from. Schemas that reach one
// definition along many roads (`allOf` naming it twice, level after level)
// would otherwise validate the node once per road, 2^levels times. A node
// and target seen before are therefore not walked again when the walk could
// only repeat what is known: the target passed, or it failed and the list of
// findings keeps no more (a scratch list of `anyOf` or `not`, or the list of
// a validation that has its first finding), in which case the failure
// counts as one finding.
//
// A walk that met a limit (128 references nested on one node, or the budget
// spent) is not kept: where it stopped depends on where it started. At most
// kSchemaRefResults results are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "common/limits.hpp"
#include "schema/instance_node.hpp"
#include "value/value.hpp"

namespace ostrel {

class RefResults {
public:
    RefResults() = default;
    RefResults(const RefResults&) = delete;
    RefResults& operator=(const RefResults&) = delete;

    // Whether `target` failed on `node`, when known.
    std::optional<bool> failed(const InstanceNode& node, const YamlValue& target) const {
        const auto found = failed_.find(Key{&node, &target});
        if (found == failed_.end()) return std::nullopt;
        return found->second;
    }
    void record(const InstanceNode& node, const YamlValue& target, bool failed) {
        const Key key{&node, &target};
        if (failed_.size() < kSchemaRefResults) {
            failed_.insert_or_assign(key, failed);
        } else if (auto found = failed_.find(key); found != failed_.end()) {
            found->second = failed;
        }
    }

    // Limits met so far: a walk that changes the count met one.
    std::uint64_t limits_met() const noexcept { return limits_met_; }
    void meet_limit() noexcept { ++limits_met_; }

private:
    // The nodes of the validation copy and the schema outlive the validation.
    struct Key {
        const InstanceNode* node;
        const YamlValue* target;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.node));
            const auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.target));
            return static_cast<std::size_t>(((a * 0x9E3779B97F4A7C15ULL) ^ b) * 0xC2B2AE3D27D4EB4FULL >> 16);
        }
    };
    std::unordered_map<Key, bool, KeyHash> failed_;
    std::uint64_t limits_met_ = 0;
};

}  // namespace ostrel
