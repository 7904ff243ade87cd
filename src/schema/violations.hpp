// Findings of a validation and the instance paths they name.
//
// A validation reports only its first finding, and the scratch evaluations
// inside `anyOf`, `oneOf`, `not` and `contains` only ask whether there was
// any. So a ViolationList counts every finding but keeps only as many as
// its owner asked for, and paths are built as text only for a finding that
// is kept: a walk carries its path as a chain of steps on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/events.hpp"

namespace ostrel {

struct SchemaViolation {
    std::string message;
    // "$" for the document root, then ".key" per mapping value and "[i]" per
    // sequence item: "$.servers[1].port". Keys are inserted as they are.
    std::string instance_path;
    Span span;

    friend bool operator==(const SchemaViolation&, const SchemaViolation&) = default;
};

// One step of an instance path; the parent outlives it.
struct InstancePath {
    const InstancePath* parent = nullptr;  // null: the root
    std::string_view key;                  // a mapping key text, unless `is_index`
    std::uint32_t index = 0;
    bool is_index = false;

    static InstancePath child(const InstancePath& parent, std::string_view key) noexcept {
        return InstancePath{&parent, key, 0, false};
    }
    static InstancePath item(const InstancePath& parent, std::uint32_t index) noexcept {
        return InstancePath{&parent, {}, index, true};
    }
    std::string text() const;
};

class ViolationList {
public:
    static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);

    explicit ViolationList(std::size_t keep = kKeepAll) noexcept : keep_(keep) {}

    // Findings so far, kept or not.
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // Whether the next finding will be kept (and is worth building).
    bool keeps_next() const noexcept { return kept_.size() < keep_; }
    void add(SchemaViolation violation) {
        ++count_;
        if (keeps_next()) kept_.push_back(std::move(violation));
    }
    void count_one() noexcept { ++count_; }
    const std::vector<SchemaViolation>& kept() const noexcept { return kept_; }

private:
    std::vector<SchemaViolation> kept_;
    std::size_t keep_;
    std::size_t count_ = 0;
};

SchemaViolation make_schema_violation(Span span, const InstancePath& path, std::string message);

}  // namespace ostrel
