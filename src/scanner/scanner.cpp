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

// The spare event list of this thread (see recycle_event_list).
std::vector<YamlEvent>& spare_event_list() noexcept {
    thread_local std::vector<YamlEvent> spare;
    return spare;
}

// Storage kept for reuse: enough for texts of a few hundred kilobytes.
constexpr std::size_t kMaxSpareEvents = std::size_t(1) << 16;

}  // namespace detail

void recycle_event_list(std::vector<YamlEvent>&& events) noexcept {
    if (events.capacity() > detail::kMaxSpareEvents) return;
    std::vector<YamlEvent>& spare = detail::spare_event_list();
    if (events.capacity() <= spare.capacity()) return;
    events.clear();
    spare = std::move(events);
}

Scanner::Scanner(std::string_view text) : state_(std::make_unique<detail::ScannerState>(text)) {}
Scanner::Scanner(Scanner&&) noexcept = default;
Scanner& Scanner::operator=(Scanner&&) noexcept = default;
Scanner::~Scanner() = default;

void Scanner::set_file_id(std::uint32_t id) noexcept { state_->file_id = id; }
std::uint32_t Scanner::file_id() const noexcept { return state_->file_id; }
void Scanner::set_keep_comments(bool keep) noexcept { state_->keep_comments = keep; }
void Scanner::set_text_arena(Arena* arena) noexcept { state_->text_arena = arena; }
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

namespace {

// Where scan_events starts: the list recycled on this thread, with room for
// an event every four bytes (up to a million), which spares most texts a
// reallocation that would move every event. Pages never written cost nothing.
void prepare_event_list(detail::ScannerState& s, std::size_t wanted) {
    s.tokens = std::move(detail::spare_event_list());
    s.tokens.clear();
    s.tokens.reserve(std::clamp<std::size_t>(wanted, 64, std::size_t(1) << 20));
}

}  // namespace

std::expected<void, ScanError> Scanner::scan_to_document_boundary() {
    detail::ScannerState& s = *state_;
    if (!s.stream_started) prepare_event_list(s, 1024);
    if (!detail::fetch_tokens(s, true)) {
        s.tokens = {};
        return std::unexpected(std::move(s.error));
    }
    return {};
}

std::span<YamlEvent> Scanner::events() noexcept { return state_->tokens; }
bool Scanner::stream_ended() const noexcept { return state_->stream_ended; }

void Scanner::drop_events(std::size_t count) noexcept {
    std::vector<YamlEvent>& tokens = state_->tokens;
    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(count));
}

void Scanner::recycle_events() noexcept { recycle_event_list(std::move(state_->tokens)); }

// Tokens are queued straight into the event list (see scanner_state.hpp), so
// driving the scanner is stepping it until the stream has ended.
std::expected<std::vector<YamlEvent>, ScanError> scan_events(Scanner& scanner) {
    detail::ScannerState& s = *scanner.state_;
    // Real documents have an event every 2 to 10 bytes.
    prepare_event_list(s, s.size / 4);
    if (!detail::fetch_tokens(s, false)) {
        s.tokens = {};
        return std::unexpected(std::move(s.error));
    }
    return std::move(s.tokens);
}

}  // namespace ostrel
