#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The files the server answers plain HTTP requests with, read into memory once at start so that
// no request ever waits on the disk: the web page's folder at "/", the asset pack at "/assets/",
// and generated documents such as the card table. A request's path is looked up in a map, never
// joined to a directory. A "name.gz" beside "name" is kept as that file's precompressed form.
class WebFiles {
  public:
    // One file as it is served.
    struct File {
        std::shared_ptr<const std::string> body;
        // The precompressed form, or null.
        std::shared_ptr<const std::string> gzip;
        // Quoted entity tags from the content's hash, one per form.
        std::string etag;
        std::string gzip_etag;
        std::string content_type;
        // A content-hashed name ("app-1a2b3c4d.js"): the same name never holds other bytes.
        bool immutable = false;
    };

    // Bounds on what is read: one file, and everything together.
    std::size_t max_file_bytes = 16 * 1024 * 1024;
    std::size_t max_total_bytes = 64 * 1024 * 1024;

    // Reads every regular file under `dir` (hidden names and unusual ones skipped) into the map,
    // under `prefix` ("/" or "/assets/"). Links to folders are not followed; a link to a file is
    // served only when the file it names lies inside `dir`. Files named like the server's own
    // records ("*.rec", "*.seats", "journal-*.log") are never read, whatever folder they are in.
    // Returns one line for the log saying what was read, or
    // why nothing was; files skipped for the bounds add lines to warnings().
    std::string add_folder(const std::filesystem::path& dir, std::string_view prefix);
    // Adds a document made by the server itself.
    void add_generated(const std::string& path, std::string body, std::string content_type);

    // The file at a decoded, checked request path, or null.
    const File* find(std::string_view path) const;
    // True when the page itself (index.html) was found.
    bool has_page() const { return find("/index.html") != nullptr; }
    std::size_t total_bytes() const { return total_bytes_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

    // The Content-Type of a file name, by its extension.
    static std::string content_type_for(std::string_view name);
    // True for a content-hashed name: "-" and at least 8 hex digits before its extension
    // ("app-1a2b3c4d.js"), or "-" and the bundler's 8 upper-case base-32 symbols ("app-4I3HSKSO.js").
    static bool content_hashed(std::string_view name);
    // True when either folder is the other or lies inside it, compared as canonical paths (the
    // parts that do not exist yet taken as written).
    static bool nested(const std::filesystem::path& a, const std::filesystem::path& b);
    // The quoted entity tag of these bytes.
    static std::string etag_of(std::string_view bytes);

  private:
    File make_file(std::string_view path, std::string body) const;

    std::map<std::string, File, std::less<>> files_;
    std::size_t total_bytes_ = 0;
    std::vector<std::string> warnings_;
};
