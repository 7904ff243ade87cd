// Paths kept as the bytes the system uses (never re-encoded), and the
// operations on them that do not touch the file system: the include
// machinery's and those of saving files.
//
// Comparisons work on components, as a path means them: "/a/b/" equals
// "/a//b", "/a/bc" does not start with "/a/b", and an absolute path never
// starts with a relative one (not even with the empty path). "." components
// are dropped when splitting; ".." components are kept and compared as they
// are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

struct PathComponents {
    bool absolute = false;
    std::vector<std::string_view> names;  // views into the split path; no "." entries
};

PathComponents split_path(std::string_view path);

// Component-wise equality and prefix test.
bool paths_equal(std::string_view a, std::string_view b);
bool path_starts_with(std::string_view path, std::string_view base);

// A spelling of `path` that is equal for paths that compare equal: "/" when
// absolute, then the components joined by "/". Used as a map key.
std::string path_key(std::string_view path);

// The components of `path` resolved without the file system: "." dropped, ".."
// removes the last component pushed so far when there is one (so a leading
// ".." and ".." at the root vanish), everything else pushed; an absolute path
// stays absolute. "conf/./a/../b" gives "conf/b", "../x" gives "x".
std::string normalize_path_lexically(std::string_view path);

// The path without its last component: "a" for "a/b", "/" for "/a", "" for a
// bare name; nothing for "/" and the empty path.
std::optional<std::string> parent_path(std::string_view path);

// `child` appended to `base` with one "/" between; an absolute `child`
// replaces the base, an empty base gives `child` unchanged.
std::string join_path(std::string_view base, std::string_view child);

// A file name split at its last ".": the stem and the extension after the
// dot. A name whose only "." is its first character (".profile") has no
// extension; "a." has the empty one.
struct FileNameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};
FileNameParts split_file_extension(std::string_view name);

// A path that names a file, split at its file name: the directory ("." for
// none) and the name. Components are taken as the system takes them:
// repeated "/" and "." components make no difference, so "a/b/" and "a/b/."
// name "b" in "a". Nothing for a path that names no file ("", "/", "..").
struct FileTarget {
    std::string directory;
    std::string name;
};
std::optional<FileTarget> split_file_target(std::string_view path);

}  // namespace ostrel
