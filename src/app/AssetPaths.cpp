/*
 * Derives the picture directories from the asset root and tests whether that root exists.
 */
#include "app/AssetPaths.h"

void AssetPaths::resolve(const std::filesystem::path& root) {
    // Both directories are set even when the root is missing.
    ui_path = root / "ui";
    cards_path = root / "cards";
    assets_path = exists(root) ? std::optional<std::filesystem::path>(root) : std::nullopt;
}

bool AssetPaths::exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}
