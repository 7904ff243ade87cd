#include "directives/secrets_lookup.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "temp_tree.hpp"

namespace ostrel {
namespace {

using testing::TempTree;

// T/secrets.yaml above the include root T/conf; conf/sub below it.
class SecretsLookup : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("secrets.yaml", "above: SECRET\n");
        tree.file("outside-secrets.yaml", "linked: SECRET\n");
        tree.dir("conf");
        tree.dir("conf/sub");
        tree.dir("conf/sub/deep");
        context = new_include_context(tree.path("conf"), true, true, false);
        // This path is never created, so a search from id 0 begins at the root directory itself.
        register_file(context, tree.path("conf/<root>"), "");
        sub_file = register_file(context, conf("sub/a.yaml"), "");
        // The `..` spelling does not carry into candidate paths, because the first test expects
        // `conf/sub/secrets.yaml` to be registered.
        deep_file = register_file(context, conf("sub/deep/../deep/b.yaml"), "");
        // The files are created after registration, and each is registered with empty text.
        tree.file("conf/sub/a.yaml", "");
        tree.file("conf/sub/deep/b.yaml", "");
    }

    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    // A stand-in for the YAML parser: "name: value" lines; a file starting
    // with "BAD" is rejected.
    SecretsFileParser parser() {
        // The lambda captures `this` so that every parse is counted under its path in `parsed`. It
        // reads the text already registered for `id` instead of opening the file.
        return [this](IncludeContext& ctx, std::uint32_t id) -> std::expected<SecretsMap, IncludeError> {
            const std::string& path = ctx.files.paths[id];
            ++parsed[path];
            const std::string& text = ctx.files.sources[id];
            if (text.starts_with("BAD")) {
                return std::unexpected(make_include_error(IncludeErrorKind::InvalidDirective, "bad", path, {}));
            }
            SecretsMap map;
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t end = text.find('\n', pos);
                std::string line = text.substr(pos, end - pos);
                // When there is no trailing newline, `end` is npos, so `substr` takes the rest of
                // the text and `pos` jumps to the end, which stops the loop.
                pos = end == std::string::npos ? text.size() : end + 1;
                std::size_t colon = line.find(": ");
                if (colon == std::string::npos) continue;
                // Lines without ": " are skipped. A repeated name keeps its last value.
                map.insert_or_assign(line.substr(0, colon),
                                     YamlNode(ScalarContent{Text::own(line.substr(colon + 2)), ScalarStyle::Plain}));
            }
            return map;
        };
    }

    // The value found for `name` from `file`, "<none>", or the error message.
    std::string lookup(std::uint32_t file, std::string_view name) {
        auto found = find_secret(context, file, name, parser());
        if (!found) return "error: " + found.error().message;
        // A null pointer means no candidate up to the root defines the name.
        if (*found == nullptr) return "<none>";
        return std::string((*found)->scalar().text.view());
    }

    TempTree tree;
    IncludeContext context;
    std::uint32_t sub_file = 0, deep_file = 0;
    std::map<std::string, int> parsed;
};

TEST_F(SecretsLookup, NearestWinsUpToTheRoot) {
    tree.file("conf/secrets.yaml", "pw: root\nonly_root: r\n");
    tree.file("conf/sub/secrets.yaml", "pw: sub\n");
    EXPECT_EQ(lookup(sub_file, "pw"), "sub");
    // From `sub/deep`, `sub/secrets.yaml` is the nearest candidate because `deep` has none.
    EXPECT_EQ(lookup(deep_file, "pw"), "sub");
    EXPECT_EQ(lookup(0, "pw"), "root");  // the loaded text's path does not exist: the search starts at the root
    EXPECT_EQ(lookup(deep_file, "only_root"), "r");
    // `T/secrets.yaml` lies above the root and is never searched.
    EXPECT_EQ(lookup(deep_file, "above"), "<none>");
    // Names match exactly, so a trailing blank finds nothing.
    EXPECT_EQ(lookup(deep_file, "pw "), "<none>");

    // Each candidate read once, registered under the path built from its
    // directory; nothing above the root is touched.
    EXPECT_EQ(parsed, (std::map<std::string, int>{{conf("secrets.yaml"), 1}, {conf("sub/secrets.yaml"), 1}}));
    // Ids 0 to 2 are the fixture's own registrations. Candidates are appended in search order,
    // nearest first, and the missing `deep/secrets.yaml` is not registered.
    std::vector<std::string> registered(context.files.paths.begin() + 3, context.files.paths.end());
    EXPECT_EQ(registered, (std::vector<std::string>{conf("sub/secrets.yaml"), conf("secrets.yaml")}));
    // The missing `deep` candidate still takes a cache entry, so it is not looked up again.
    EXPECT_EQ(context.secrets_cache.size(), 3u);  // deep (missing), sub, root
}

TEST_F(SecretsLookup, CandidatesThatAreNotReadAreEmpty) {
    tree.file("conf/secrets.yaml", "linked: root\npipe: root\n");
    // A symlink that points outside the tree and a FIFO are both candidates here. Both must read
    // as empty, so both names come from the root file.
    tree.link(tree.path("outside-secrets.yaml"), "conf/sub/secrets.yaml");
    tree.fifo("conf/sub/deep/secrets.yaml");
    // The body runs in a child, so a blocking open of the FIFO ends as -1 instead of a hang. The
    // codes 10 and 11 tell the two checks apart.
    int status = testing::run_in_child([&] {
        if (lookup(deep_file, "linked") != "root" || lookup(deep_file, "pipe") != "root") return 10;
        // Four files means the three fixture files plus the root's `secrets.yaml`. The link and
        // the FIFO are neither registered nor parsed.
        return context.files.size() == 4 && parsed.size() == 1 ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SecretsLookup, BadFileFailsWhenTheSearchReachesIt) {
    tree.file("conf/secrets.yaml", "BAD\n");
    tree.file("conf/sub/secrets.yaml", "near: sub\n");
    EXPECT_EQ(lookup(sub_file, "near"), "sub");
    // `near` is found in `sub` before the bad root file is reached. `far` reaches the root file
    // and gets its parse error.
    EXPECT_EQ(lookup(sub_file, "far"), "error: bad");
}

TEST_F(SecretsLookup, RootThatDoesNotExistReadsNothing) {
    IncludeContext missing = new_include_context(tree.path("no-such-dir"), true, true, false);
    register_file(missing, conf("sub/a.yaml"), "");
    tree.file("conf/sub/secrets.yaml", "pw: sub\n");
    // In `missing`, id 0 is `sub/a.yaml`, yet nothing is parsed, and the result is a miss, not an
    // error.
    auto found = find_secret(missing, 0, "pw", parser());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, nullptr);
    EXPECT_TRUE(parsed.empty());
}

TEST_F(SecretsLookup, UnreadableCandidateIsEmpty) {
    tree.file("conf/secrets.yaml", "pw: root\n");
    tree.file("conf/sub/secrets.yaml", "pw: sub\n");
    tree.chmod("conf/sub/secrets.yaml", 0);
    // Root ignores permission bits, so the check runs unprivileged. The unreadable `sub` file
    // reads as empty and `root` is found.
    int status = testing::run_unprivileged([&] { return lookup(sub_file, "pw") == "root" ? 0 : 10; });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ostrel
