#pragma once

#include <filesystem>
#include <optional>

// The asset root and its two picture directories, resolved once before the controller is built.
// The root is absent when nothing exists at its path; then no asset file is looked for at all.
// Tests point it at a fixture tree of their own with resolve().
struct AssetPaths {
    static inline std::optional<std::filesystem::path> assets_path;
    static inline std::filesystem::path ui_path;
    static inline std::filesystem::path cards_path;

    static void resolve(const std::filesystem::path& root);
    // An existence test that never throws: a permission error counts as "not there".
    static bool exists(const std::filesystem::path& path);
};
