/*
 * Loads folders into one map from request path to ready-made answer, and serves lookups from that
 * map. add_folder() filters each name, checks where links lead, applies the size bounds before and
 * after reading, stores the bytes through make_file(), and at the end folds .gz files into their
 * plain siblings. The total of bytes runs on across folders and generated documents, so what was
 * added first leaves less room for the rest. A file that cannot be taken is skipped, with or
 * without a warning, and the walk goes on.
 */
#include "net/WebFiles.h"

#include <openssl/sha.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A name the map may hold: no hidden segment, no backslash, no control byte (nothing a
// request could ask for anyway, and nothing worth serving).
bool servable(const std::string& relative) {
    if (relative.empty()) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash shows up as an empty last segment: for "a/" the
    // second round starts at 2, the size, finds its end at 2 too and refuses the name.
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end == start || relative[start] == '.') return false;
        start = end + 1;
    }
    // Bytes are compared unsigned: where char is signed, a byte of a UTF-8 name such as 0xC3 would
    // be negative and count as a control byte.
    return std::none_of(relative.begin(), relative.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// A file of the server's own records (a match's moves and seed, its seat tokens, the store's
// journal): never served, wherever it lies, since its seed gives away every hidden card.
bool server_record(const std::string& relative) {
    const auto slash = relative.rfind('/');
    const std::string_view name =
        std::string_view(relative).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto ends = [name](std::string_view end) {
        return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
    };
    return ends(".rec") || ends(".seats") || (name.substr(0, 8) == "journal-" && ends(".log"));
}

// True when `inner` is `outer` or lies under it (both canonical).
bool within(const fs::path& inner, const fs::path& outer) {
    // Whole path components are compared, not characters, so /srv/web2 is not taken to lie under
    // /srv/web.
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
        if (b->empty()) continue;  // the empty name a trailing separator leaves
        if (a == inner.end() || *a != *b) return false;
    }
    return true;
}

enum class ReadResult { Ok, Unreadable, TooBig };

// Reads at most `bound` bytes of `file`: a file longer than that (one that grew since its size
// was taken) is refused rather than read to its end.
ReadResult read_bounded(const fs::path& file, std::size_t bound, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return ReadResult::Unreadable;
    // One byte more than allowed is asked for, which tells a file of just the bound from a longer
    // one. With a bound of 4, a 4-byte file gives a count of 4 and passes, while a 9-byte file
    // gives 5 and is TooBig.
    bytes.resize(bound + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file sets the eof and fail bits, which is the normal case here; the bad bit means
    // the read itself went wrong.
    if (in.bad()) return ReadResult::Unreadable;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > bound) return ReadResult::TooBig;
    return ReadResult::Ok;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string WebFiles::content_type_for(std::string_view name) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot before the last slash belongs to a folder's name, as in "v1.2/readme", which has no
    // extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    static const std::map<std::string, std::string, std::less<>> types = {
        {"css", "text/css; charset=utf-8"},
        {"gif", "image/gif"},
        {"gz", "application/gzip"},
        {"htm", "text/html; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"ico", "image/x-icon"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"md", "text/plain; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain; charset=utf-8"},
        {"wasm", "application/wasm"},
        {"wav", "audio/wav"},
        {"webmanifest", "application/manifest+json"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
    };
    const auto found = types.find(lower(name.substr(dot + 1)));
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Looks at what stands between the last dash and the last dot of the bare file name.
// "main-2024.css" gives "2024", which is too short; "app-1a2b3c4d.js.map" gives "1a2b3c4d.js",
// whose dot is no hex digit. Both are therefore treated as names whose content may change.
bool WebFiles::content_hashed(std::string_view name) {
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view stem = name.substr(0, dot);
    const auto dash = stem.rfind('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view hash = stem.substr(dash + 1);
    const auto all = [hash](auto test) {
        return std::all_of(hash.begin(), hash.end(),
                           [test](char c) { return test(static_cast<unsigned char>(c)); });
    };
    // Hex digits, at least 8; or the bundler's eight upper-case base-32 symbols (A-Z, 2-7),
    // which no hand-written lower-case name looks like.
    if (hash.size() >= 8 && all([](unsigned char c) { return std::isxdigit(c) != 0; })) return true;
    return hash.size() == 8 &&
           all([](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'); });
}

bool WebFiles::nested(const fs::path& a, const fs::path& b) {
    const auto resolve = [](const fs::path& path) {
        std::error_code ec;
        fs::path full = fs::weakly_canonical(path, ec);
        if (ec) full = fs::absolute(path, ec).lexically_normal();
        return full;
    };
    const fs::path first = resolve(a);
    const fs::path second = resolve(b);
    // An empty path has no components, so within() would find the other folder inside it.
    if (first.empty() || second.empty()) return false;
    return within(first, second) || within(second, first);
}

std::string WebFiles::etag_of(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string tag = "\"";
    // Ten of the digest's 32 bytes are kept and written as 20 hex digits, high half first: a byte
    // 0x3F becomes "3f".
    for (int i = 0; i < 10; ++i) {
        tag.push_back(digits[digest[i] >> 4]);
        tag.push_back(digits[digest[i] & 0xF]);
    }
    tag.push_back('"');
    return tag;
}

WebFiles::File WebFiles::make_file(std::string_view path, std::string body) const {
    File file;
    file.etag = etag_of(body);
    file.body = std::make_shared<const std::string>(std::move(body));
    file.content_type = content_type_for(path);
    file.immutable = content_hashed(path);
    return file;
}

std::string WebFiles::add_folder(const fs::path& dir, std::string_view prefix) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return dir.string() + " is not a folder";
    // A link is served only when what it names lies inside the folder (a link to /etc is not).
    const fs::path root = fs::weakly_canonical(dir, ec);
    if (ec) return dir.string() + " cannot be resolved: " + ec.message();
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::vector<std::string> compressed;
    fs::recursive_directory_iterator walk(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        const fs::directory_entry& entry = *walk;
        std::error_code entry_ec;
        // This test follows links, so a link to a file passes, while folders and dangling links
        // are skipped without a warning.
        if (!entry.is_regular_file(entry_ec)) continue;
        const std::string relative = entry.path().lexically_relative(dir).generic_string();
        if (!servable(relative) || server_record(relative)) continue;
        fs::path source = entry.path();
        if (entry.is_symlink(entry_ec)) {
            source = fs::canonical(entry.path(), entry_ec);
            if (entry_ec || !within(source, root)) {
                warnings_.push_back(entry.path().string() + " links outside " + dir.string() +
                                    ": not served");
                continue;
            }
        }
        const auto size = entry.file_size(entry_ec);
        if (entry_ec) continue;
        if (size > max_file_bytes) {
            warnings_.push_back(entry.path().string() + " is over " + std::to_string(max_file_bytes) +
                                " bytes: not served");
            continue;
        }
        if (total_bytes_ + size > max_total_bytes) {
            warnings_.push_back(entry.path().string() + " would take the files in memory over " +
                                std::to_string(max_total_bytes) + " bytes: not served");
            continue;
        }
        std::string body;
        // The size seen above may be out of date by now, so the read has its own bound and the
        // total is checked again with the bytes really read.
        const auto read = read_bounded(source, max_file_bytes, body);
        if (read == ReadResult::Unreadable) {
            warnings_.push_back(entry.path().string() + " cannot be read: not served");
            continue;
        }
        if (read == ReadResult::TooBig || total_bytes_ + body.size() > max_total_bytes) {
            warnings_.push_back(entry.path().string() + " grew past its bound while read: not served");
            continue;
        }
        total_bytes_ += body.size();
        bytes += body.size();
        ++count;
        std::string key = std::string(prefix) + relative;
        if (ends_with(key, ".gz")) compressed.push_back(key);
        files_[key] = make_file(key, std::move(body));
    }
    // The walk breaks off at its first error, but the files read until then stay in the map.
    if (ec) warnings_.push_back("reading " + dir.string() + " stopped: " + ec.message());
    // A precompressed sibling becomes the other form of its file, not a file of its own.
    for (const std::string& key : compressed) {
        // Done after the walk, because the order in which a folder lists its files is not defined.
        // "/app.js.gz" less 3 characters looks up "/app.js"; without such a file the .gz stays in
        // the map under its own name.
        const auto plain = files_.find(std::string_view(key).substr(0, key.size() - 3));
        if (plain == files_.end()) continue;
        const auto packed = files_.find(key);
        plain->second.gzip = packed->second.body;
        plain->second.gzip_etag = packed->second.etag;
        // The bytes outlive the erased entry, since the plain file now shares them as its gzip
        // form.
        files_.erase(packed);
    }
    return std::to_string(count) + " files (" + std::to_string(bytes / 1024) + " KiB) from " + dir.string();
}

// The size bounds are not applied here, but the bytes count towards the total, so folders added
// later have less room. The given type replaces the one make_file() took from the extension.
void WebFiles::add_generated(const std::string& path, std::string body, std::string content_type) {
    File file = make_file(path, std::move(body));
    file.content_type = std::move(content_type);
    total_bytes_ += file.body->size();
    files_[path] = std::move(file);
}

// The map's transparent comparison takes the string_view as it is, without building a string. The
// pointer leads into the map; adding other paths does not move the entry.
const WebFiles::File* WebFiles::find(std::string_view path) const {
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}
