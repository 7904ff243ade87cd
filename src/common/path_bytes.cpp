/*
 * Splits a path into components once and builds every comparison, map key and lexical rewrite from
 * that split, so repeated slashes and "." never change a result; split_file_target instead walks
 * the bytes backwards from the end.
 */
#include "common/path_bytes.hpp"

namespace ostrel {

PathComponents split_path(std::string_view path) {
    PathComponents out;
    out.absolute = !path.empty() && path.front() == '/';
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view name = path.substr(pos, slash - pos);
        // Empty names from doubled or trailing slashes, and "." names, are dropped: "/a//./b/"
        // gives an absolute path with names a and b.
        if (!name.empty() && name != ".") out.names.push_back(name);
        pos = slash + 1;
    }
    return out;
}

bool path_starts_with(std::string_view path, std::string_view base) {
    PathComponents p = split_path(path);
    PathComponents b = split_path(base);
    // A base with more names can never be a prefix; comparing whole names keeps "/a/bc" from
    // matching "/a/b".
    if (p.absolute != b.absolute || b.names.size() > p.names.size()) return false;
    for (std::size_t i = 0; i < b.names.size(); ++i) {
        if (p.names[i] != b.names[i]) return false;
    }
    return true;
}

bool paths_equal(std::string_view a, std::string_view b) {
    PathComponents pa = split_path(a);
    PathComponents pb = split_path(b);
    return pa.absolute == pb.absolute && pa.names == pb.names;
}

namespace {

std::string join_components(bool absolute, const std::vector<std::string_view>& names) {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += '/';
        out += names[i];
    }
    return out;
}

}  // namespace

std::string path_key(std::string_view path) {
    PathComponents p = split_path(path);
    return join_components(p.absolute, p.names);
}

std::string normalize_path_lexically(std::string_view path) {
    PathComponents p = split_path(path);
    std::vector<std::string_view> kept;
    kept.reserve(p.names.size());
    for (std::string_view name : p.names) {
        if (name == "..") {
            // A ".." with nothing kept before it is dropped, so "/.." gives "/".
            if (!kept.empty()) kept.pop_back();
        } else {
            kept.push_back(name);
        }
    }
    return join_components(p.absolute, kept);
}

std::optional<std::string> parent_path(std::string_view path) {
    PathComponents p = split_path(path);
    if (p.names.empty()) return std::nullopt;
    p.names.pop_back();
    return join_components(p.absolute, p.names);
}

std::string join_path(std::string_view base, std::string_view child) {
    // Checked first also because out.back() below needs a non-empty base.
    if (base.empty() || (!child.empty() && child.front() == '/')) return std::string(child);
    std::string out(base);
    if (out.back() != '/') out += '/';
    out += child;
    return out;
}

FileNameParts split_file_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // dot == 0 keeps ".profile" whole; ".." is tested on its own, since its last dot is not at 0.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<FileTarget> split_file_target(std::string_view path) {
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        // When end is 0, every byte was a slash or the path is empty; begin is then forced to 0,
        // and the empty name below yields nothing.
        std::size_t begin = path.rfind('/', end == 0 ? 0 : end - 1);
        begin = (begin == std::string_view::npos || end == 0) ? 0 : begin + 1;
        std::string_view name = path.substr(begin, end - begin);
        if (name == ".") {
            // A leading ".", as in "." or "./", has no name left before it.
            if (begin == 0) return std::nullopt;
            end = begin;
            continue;
        }
        if (name.empty() || name == "..") return std::nullopt;
        std::size_t dir_end = begin;
        while (dir_end > 1 && path[dir_end - 1] == '/') --dir_end;
        std::string directory(path.substr(0, dir_end));
        if (directory.empty()) directory = ".";
        return FileTarget{std::move(directory), std::string(name)};
    }
}

}  // namespace ostrel
