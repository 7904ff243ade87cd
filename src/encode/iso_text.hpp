// Rewriting of the ISO text that a date, time or datetime's `isoformat`
// gives, under the three date-time options of dumps/to_json. Pure text work,
// so the Python layer only fetches the text and calls this.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

struct IsoTextOptions {
    bool omit_microseconds = false;  // cut the fraction of the time
    bool naive_utc = false;          // a naive datetime gets "+00:00"
    bool utc_z = false;              // "+00:00" becomes "Z"
};

// The zone suffix is split off first: "Z", "+hh:mm", and also "+hh:mm:ss"
// and "+hh:mm:ss.ffffff", which historic zones produce. Only then is the
// fraction of the remaining body cut (so an offset's seconds or fraction are
// never mistaken for the time's) and is a text with a "T" and no suffix
// treated as naive. A date, or a naive time (no "T"), gets no offset.
std::string normalize_iso_text(std::string_view iso, const IsoTextOptions& options);

}  // namespace ostrel
