#pragma once
// Where a text spells a link of the application's scheme, as any reader of links
// might decode it: the part of a command-line argument or a log line that must
// not be shown, since a sign-in link carries its token there.
//
// A token may ride anywhere after a link's host, in spellings no parser of links
// agrees on (`%3D` for "=", a path segment, a full-width "＝", a value without a
// key), and a launcher, a browser or a web page may encode the link itself any
// number of times. So the text is read as the most generous reader would:
// percent-encoding undone to any depth (`%253A` is an encoded "%3A", itself an
// encoded ":"), then the full-width forms (U+FF01 to U+FF5E) and the small and
// vertical colons that Unicode folds to ASCII taken as that ASCII, letters in
// any case. Wherever the scheme's name is followed by ":" in that reading, a link
// begins; after any run of "/" and "\", its host is up to 63 letters, digits,
// "." and "-" (a DNS label), and everything after the host is secret.
//
// So every argument that the application takes as a link (see link_of_arg) is
// found here too, and in many spellings it never takes. Linear in the length
// of the text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace varnel {

inline constexpr std::string_view kDeepLinkScheme = "varnel://";

// Byte offsets into the text: where the scheme's name begins and where the host
// after it ends.
struct SpelledLink {
    std::size_t scheme;
    std::size_t host_end;
};

// The first link of the scheme spelled in `text`, if any.
std::optional<SpelledLink> find_spelled_link(std::string_view text);

}  // namespace varnel
