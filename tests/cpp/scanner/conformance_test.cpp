// The official YAML test suite: every case that is valid YAML must scan, and
// its scalars must come out with the suite's styles and texts. Cases marked
// invalid are scanned too, without expectation: much invalid YAML is only
// caught by the decoders, and the number the scanner rejects on its own is
// printed for information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "event_dump.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(OSTREL_SHARED_DIR) / "testdata" / "yaml-test-suite";

// Valid cases this scanner deliberately rejects, with the reason. Empty:
// every valid case of the suite scans.
const std::set<std::string> kDeliberateDifferences = {};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<fs::path> case_folders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(kSuite))
        if (entry.is_regular_file() && entry.path().filename() == "in.yaml")
            folders.push_back(entry.path().parent_path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

TEST(YamlTestSuite, ValidCasesScan) {
    if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no test suite at " << kSuite;
    int valid = 0, invalid = 0, rejected = 0;
    for (const fs::path& folder : case_folders()) {
        const std::string id = fs::relative(folder, kSuite).generic_string();
        const std::string text = read_file(folder / "in.yaml");
        Scanner scanner = new_scanner(text, 0, true);
        auto events = scan_events(scanner);
        if (fs::exists(folder / "error")) {
            ++invalid;
            rejected += !events;
            continue;
        }
        ++valid;
        if (kDeliberateDifferences.contains(id)) continue;
        EXPECT_TRUE(events) << id << ": " << testing::render_error(events.error());
        if (events) {
            EXPECT_EQ(events->front().kind, EventKind::StreamStart) << id;
            EXPECT_EQ(events->back().kind, EventKind::StreamEnd) << id;
        }
    }
    EXPECT_GT(valid, 0);
    std::printf("[ suite    ] %d valid cases scanned; %d of %d invalid cases rejected by the scanner alone\n", valid,
                rejected, invalid);
}

// The scalars of a suite case's test.event ("=VAL [&anchor] [<tag>] <style><text>"),
// rendered as by the event dump; empty plain scalars are left out, since
// they stand for empty nodes, which have no scalar event.
std::vector<std::string> expected_scalars(const std::string& events) {
    std::vector<std::string> out;
    std::istringstream lines(events);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("=VAL ", 0) != 0) continue;
        std::size_t p = 5;
        while (p < line.size() && (line[p] == '&' || line[p] == '<')) p = line.find(' ', p) + 1;
        const char style = line[p];
        std::string text;
        for (std::size_t i = p + 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                text += line[i];
                continue;
            }
            switch (line[++i]) {
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                case 'r': text += '\r'; break;
                case 'b': text += '\b'; break;
                case '0': text += '\0'; break;
                default: text += line[i];
            }
        }
        if (style == ':' && text.empty()) continue;
        const char* kinds = ":'\"|>";
        const char* letters = "PSDLF";
        const char* at = std::strchr(kinds, style);
        if (!at) continue;
        out.push_back(std::string(1, letters[at - kinds]) + "[" + testing::escape_text(text) + "]");
    }
    return out;
}

TEST(YamlTestSuite, ScalarsMatchTheSuiteEvents) {
    if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no test suite at " << kSuite;
    for (const fs::path& folder : case_folders()) {
        if (fs::exists(folder / "error") || !fs::exists(folder / "test.event")) continue;
        const std::string id = fs::relative(folder, kSuite).generic_string();
        const std::string text = read_file(folder / "in.yaml");
        Scanner scanner = new_scanner(text);
        auto events = scan_events(scanner);
        if (!events) continue;  // reported by ValidCasesScan
        std::vector<std::string> scalars;
        for (const YamlEvent& e : *events)
            if (e.kind == EventKind::Scalar) scalars.push_back(testing::render_event(e));
        EXPECT_EQ(scalars, expected_scalars(read_file(folder / "test.event"))) << id;
    }
}

}  // namespace
}  // namespace ostrel
