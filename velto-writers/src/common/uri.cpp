/*
 * Percent-escapes link targets and answers yes-or-no questions about them, keeping no state
 * between calls. is_uri looks up the text before the first colon in a sorted table of schemes,
 * then has is_percent_escaped_uri walk the whole text. label_matches_url reads escapes with the
 * same hex_value, but decodes them to compare a link's text with its target. is_uri_scheme checks
 * syntax alone and does not consult the table. Bytes are cast to unsigned char before they are
 * classified, so UTF-8 bytes from 0x80 up do not turn negative where char is signed.
 */
#include "velto-writers/src/common/uri.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_writers::common::uri {
namespace {

// Registered URI schemes, lower case, sorted by bytes for binary search.
constexpr std::array<std::string_view, 273> kKnownSchemes = {
    "aaa", "aaas", "about", "acap", "acct", "acr", "adiumxtra", "admin", "afp", "afs", "aim", "app",
    "appdata", "apt", "attachment", "aw", "barion", "beshare", "bitcoin", "bitcoincash", "blob",
    "bolo", "browserext", "bzr", "callto", "cap", "chrome", "chrome-extension", "cid", "coap",
    "coaps", "com-eventbrite-attendee", "content", "crid", "cvs", "data", "dav", "dict", "did",
    "dis", "dlna-playcontainer", "dlna-playsingle", "dns", "dntp", "doi", "dtn", "dvb", "ed2k",
    "ethereum", "example", "facetime", "fax", "feed", "feedready", "file", "filesystem", "finger",
    "fish", "ftp", "geo", "gg", "git", "gizmoproject", "go", "gopher", "graph", "gtalk", "h323",
    "ham", "hcp", "http", "https", "hxxp", "hxxps", "hydrazone", "iax", "icap", "icon", "im",
    "imap", "info", "iotdisco", "ipn", "ipp", "ipps", "irc", "irc6", "ircs", "iris", "iris.beep",
    "iris.lwz", "iris.xpc", "iris.xpcs", "isostore", "itms", "jabber", "jar", "jms", "keyparc",
    "lastfm", "ldap", "ldaps", "lvlt", "magnet", "mailserver", "mailto", "maps", "market", "matrix",
    "message", "mid", "mms", "modem", "monero", "mongodb", "moz", "ms-access",
    "ms-browser-extension", "ms-drive-to", "ms-enrollment", "ms-excel", "ms-gamebarservices",
    "ms-getoffice", "ms-help", "ms-infopath", "ms-media-stream-id", "ms-officeapp", "ms-powerpoint",
    "ms-project", "ms-publisher", "ms-search-repair", "ms-secondary-screen-controller",
    "ms-secondary-screen-setup", "ms-settings", "ms-settings-airplanemode", "ms-settings-bluetooth",
    "ms-settings-camera", "ms-settings-cellular", "ms-settings-cloudstorage",
    "ms-settings-connectabledevices", "ms-settings-displays-topology",
    "ms-settings-emailandaccounts", "ms-settings-language", "ms-settings-location",
    "ms-settings-lock", "ms-settings-nfctransactions", "ms-settings-notifications",
    "ms-settings-power", "ms-settings-privacy", "ms-settings-proximity",
    "ms-settings-screenrotation", "ms-settings-wifi", "ms-settings-workplace", "ms-spd",
    "ms-sttoverlay", "ms-transit-to", "ms-virtualtouchpad", "ms-visio", "ms-walk-to",
    "ms-whiteboard", "ms-whiteboard-cmd", "ms-word", "msnim", "msrp", "msrps", "mtqp", "mumble",
    "mupdate", "mvn", "mvrp", "news", "nfs", "ni", "nih", "nntp", "notes", "ocf", "oid", "onenote",
    "onenote-cmd", "opaquelocktoken", "pack", "palm", "paparazzi", "payto", "pkcs11", "platform",
    "pop", "pres", "prospero", "proxy", "psyc", "pwid", "qb", "query", "redis", "rediss", "reload",
    "res", "resource", "rmi", "rsync", "rtmfp", "rtmp", "rtsp", "rtsps", "rtspu", "secondlife",
    "service", "session", "sftp", "sgn", "shttp", "sieve", "sip", "sips", "skype", "smb", "sms",
    "smtp", "snews", "snmp", "soap.beep", "soap.beeps", "soldat", "spotify", "ssh", "steam", "stun",
    "stuns", "submit", "svn", "tag", "teamspeak", "tel", "teliaeid", "telnet", "tftp", "things",
    "thismessage", "tip", "tn3270", "tool", "turn", "turns", "tv", "udp", "unreal", "urn", "ut2004",
    "v-event", "vemmi", "ventrilo", "view-source", "vnc", "wais", "webcal", "wpid", "ws", "wss",
    "wtai", "wyciwyg", "xcon", "xcon-userid", "xfire", "xmlrpc.beep", "xmlrpc.beeps", "xmpp", "xri",
    "ymsgr", "z39.50", "z39.50r", "z39.50s",
};
// The binary search in is_known_scheme can miss names in a table out of order, so a scheme put in
// the wrong place stops the build here. The order is by byte: "-" before ".", then digits, then
// letters. The declared size must follow the list, since a larger one leaves empty names at the
// end, which fail this check too.
static_assert(std::is_sorted(kKnownSchemes.begin(), kKnownSchemes.end()));

bool is_ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit; callers test for a negative value before using the
// result.
int hex_value(unsigned char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" is not listed, so escape_uri leaves existing escapes alone: "a%20b" stays as it is rather
// than becoming "a%2520b".
bool needs_escape(unsigned char c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ': case '"': case '<': case '>':
    case '[': case ']': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// "%" is left out because it needs two hex digits after it, which is_percent_escaped_uri checks in
// a branch of its own.
bool is_uri_punct(unsigned char c) {
  constexpr std::string_view kAllowed = "!#$&'()*+,-./:;=?@_~";
  return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string escape_uri(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      // The high four bits pick the first digit and the low four the second: a space, 0x20, takes
      // kHex[2] and kHex[0] and becomes "%20".
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

bool is_uri_scheme(std::string_view text) {
  // The empty test must come first, since text[0] and begin() + 1 below need at least one
  // character.
  if (text.empty() || !is_ascii_alpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool is_known_scheme(std::string_view scheme) {
  // The table is in lower case, so "HTTP" is found only after this copy is lowered. An empty name
  // is not in the table and is refused.
  std::string lower(scheme);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::binary_search(kKnownSchemes.begin(), kKnownSchemes.end(), std::string_view(lower));
}

bool is_percent_escaped_uri(std::string_view text, bool allow_non_ascii) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // Both digits must lie inside the text: "a%4" has i = 1 and size 3, so 3 >= 3 refuses it,
      // while "a%41" has size 4 and goes on.
      if (i + 2 >= text.size()) return false;
      if (hex_value(static_cast<unsigned char>(text[i + 1])) < 0 ||
          hex_value(static_cast<unsigned char>(text[i + 2])) < 0)
        return false;
      i += 2;
    } else if (c >= 0x80) {
      if (!allow_non_ascii) return false;
    } else if (!is_ascii_alpha(c) && !is_ascii_digit(c) && !is_uri_punct(c)) {
      return false;
    }
  }
  return true;
}

bool is_uri(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // The colon is allowed punctuation, so the whole text can be checked, scheme included. "mailto:a
  // b" has a known scheme but fails on the blank.
  return is_known_scheme(text.substr(0, colon)) && is_percent_escaped_uri(text, true);
}

bool label_matches_url(std::string_view label, std::string_view url) {
  // Equal texts match before any decoding, so a URL with a stray "%" still matches itself.
  if (label == url) return true;
  std::string decoded;
  decoded.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      decoded.push_back(url[i]);
      continue;
    }
    if (i + 2 >= url.size()) return false;
    int hi = hex_value(static_cast<unsigned char>(url[i + 1]));
    int lo = hex_value(static_cast<unsigned char>(url[i + 2]));
    if (hi < 0 || lo < 0) return false;
    // For "%41" the digits 4 and 1 give 4 * 16 + 1 = 65, the letter "A".
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Just the URL is decoded: the label "a b" matches the URL "a%20b", but the label "a%20b" does
  // not match the URL "a b". Escapes such as "%FF" decode to bytes that are not UTF-8, and such a
  // URL matches in its written form alone.
  return velto_ast::unicode::is_valid_utf8(decoded) && decoded == label;
}

}  // namespace velto_writers::common::uri
