// The Scanner handle and the driver that turns a whole text into events.
#include "scanner/scanner.hpp"

#include <algorithm>

#include "scanner/scanner_state.hpp"

namespace ostrel {
namespace detail {

ScannerState::ScannerState(std::string_view input)
    : text(input.data()),
      size(static_cast<std::uint32_t>(input.size())),
      start_offset(0),
      offset(0),
      leading_bom(false) {
    if (input.size() >= 3 && static_cast<unsigned char>(input[0]) == 0xEF &&
        static_cast<unsigned char>(input[1]) == 0xBB && static_cast<unsigned char>(input[2]) == 0xBF) {
        start_offset = offset = 3;
        leading_bom = true;
    }
    indents.reserve(16);
}

}  // namespace detail

Scanner::Scanner(std::string_view text) : state_(std::make_unique<detail::ScannerState>(text)) {}
Scanner::Scanner(Scanner&&) noexcept = default;
Scanner& Scanner::operator=(Scanner&&) noexcept = default;
Scanner::~Scanner() = default;

void Scanner::set_file_id(std::uint32_t id) noexcept { state_->file_id = id; }
std::uint32_t Scanner::file_id() const noexcept { return state_->file_id; }
void Scanner::set_keep_comments(bool keep) noexcept { state_->keep_comments = keep; }
bool Scanner::keep_comments() const noexcept { return state_->keep_comments; }
bool Scanner::leading_bom() const noexcept { return state_->leading_bom; }
std::vector<ScanComment> Scanner::take_comments() noexcept { return std::exchange(state_->comments, {}); }

Scanner new_scanner(std::string_view text) { return Scanner(text); }

Scanner new_scanner(std::string_view text, std::uint32_t file_id, bool keep_comments) {
    Scanner scanner = new_scanner(text);
    scanner.set_file_id(file_id);
    scanner.set_keep_comments(keep_comments);
    return scanner;
}

// Tokens are queued straight into the event list (see scanner_state.hpp), so
// driving the scanner is stepping it until the stream has ended.
std::expected<std::vector<YamlEvent>, ScanError> scan_events(Scanner& scanner) {
    detail::ScannerState& s = *scanner.state_;
    const std::size_t n = s.size;
    s.tokens.clear();
    s.tokens.reserve(std::clamp<std::size_t>(std::max(std::min<std::size_t>(n / 2, 4096), n / 8), 8, 65536));
    while (!s.stream_ended) {
        if (!detail::fetch_next_tokens(s)) {
            s.tokens = {};
            return std::unexpected(std::move(s.error));
        }
    }
    return std::move(s.tokens);
}

}  // namespace ostrel
