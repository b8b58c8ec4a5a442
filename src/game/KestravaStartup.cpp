// Construction of the match controller: the start-up sequence, in its fixed order, and the
// loading of pictures and fonts.
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "app/AssetPaths.h"
#include "app/BoardGeometry.h"
#include "app/Settings.h"
#include "game/Kestrava.h"
#include "game/LocalTable.h"
#include "game/MediaLibrary.h"
#include "media/FileReader.h"
#include "media/FontLookup.h"
#include "media/ImageLoader.h"
#include "media/PicturePreload.h"
#include "media/RegularFile.h"
#include "screens/ScreenPainter.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

namespace {
constexpr const char* FONT_FILE = "NotoSansSC-VariableFont_wght.ttf";
constexpr const char* SYSTEM_FONT_FAMILY = "microsoftyahei";
constexpr const char* NO_CHINESE_FONT_LINE =
    "KESTRAVA: 没有能显示中文的字体，文字会显示为方框；请安装 fonts-wqy-microhei "
    "(No font covers Chinese; install the package fonts-wqy-microhei)\n";

std::string utc_now() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Gives an X11 window a black background and has the X server paint it at once. Until the first
// frame is presented the window then shows black rather than whatever lay under it, and the
// server fills the window's storage meanwhile, on its own core, while the game loads its pictures;
// otherwise it does that inside the first present, which took some 15 ms longer. Other window
// systems are left as they are.
void paint_window_black_at_once(SDL_Window* window) {
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (!SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) return;
    Display* display = system.info.x11.display;
    XSetWindowBackground(display, system.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, system.info.x11.window);
    XFlush(display);
}

// Loads a picture under the asset root, or nothing when the root is absent or the file is missing.
SharedSurface load_asset_picture(const std::filesystem::path& path, bool keep_alpha,
                                 const SDL_Surface* screen) {
    if (!AssetPaths::assets_path || !AssetPaths::exists(path)) return nullptr;
    SurfacePtr picture = ImageLoader::load(path, keep_alpha, screen);
    return picture ? share_surface(std::move(picture)) : nullptr;
}
}  // namespace

Kestrava::Kestrava(std::optional<MatchSeed> seed, PicturePreload* background, const UserSettings& kept)
    : start_time(utc_now()),
      music_volume(kept.music_volume),
      sfx_volume(kept.effect_volume),
      music_on(kept.music_on) {
    auto local = std::make_unique<LocalTable>(seed ? *seed : MatchSeed(std::random_device{}()), start_time);
    local_ = local.get();
    source_ = std::move(local);
    start_up(background, kept, true);
}

Kestrava::Kestrava(std::unique_ptr<TableSource> source, PicturePreload* background, const UserSettings& kept)
    : start_time(utc_now()),
      music_volume(kept.music_volume),
      sfx_volume(kept.effect_volume),
      music_on(kept.music_on),
      source_(std::move(source)) {
    start_up(background, kept, false);
}

void Kestrava::start_up(PicturePreload* background, const UserSettings& kept, bool show_events) {
    MediaLibrary::init();

    std::optional<Point> kept_size;
    if (kept.window_width && kept.window_height) kept_size = Point{*kept.window_width, *kept.window_height};
    const Point size = TablePresenter::opening_size(kept_size);
    window.reset(SDL_CreateWindow("KESTRAVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (kept.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
    if (!window) throw StartupError(std::string("无法创建游戏窗口: ") + SDL_GetError());
    presenter = std::make_unique<TablePresenter>(window.get());
    screen = presenter->frame();
    if (!screen) throw StartupError(std::string("无法取得窗口绘图表面: ") + SDL_GetError());
    SDL_SetWindowTitle(window.get(), "KESTRAVA");
    paint_window_black_at_once(window.get());

    clock = FrameClock();

    if (AssetPaths::assets_path) load_interface_images(background);
    load_fonts();

    end_turn_btn_rect = BoardGeometry::end_turn_btn_rect;
    confirm_mulligan_btn_rect = BoardGeometry::confirm_mulligan_btn_rect;

    load_card_pictures();

    try {
        init_audio();
    } catch (const std::exception& error) {
        add_log_message(std::string("音频初始化失败: ") + error.what());
    }

    ui = std::make_unique<GameUI>(
        *this, screen,
        GameUI::Looks{font, small_font, victory_font, deck_image, card_back_image, background_image});

    // The match's opening lines and the deal follow the start-up lines of the shell.
    if (show_events) show_match_events();
}

Kestrava::~Kestrava() {
    // Sounds and music go before the mixer that plays them closes.
    ui.reset();
    sfx.clear();
    music.reset();
    if (mixer_open) Mix_CloseAudio();
}

void Kestrava::load_interface_images(PicturePreload* preload) {
    deck_image = load_asset_picture(AssetPaths::ui_path / "deck_stack.png", true, screen);
    card_back_image = load_asset_picture(AssetPaths::ui_path / "card_back.png", true, screen);
    // Only the table's size of it is ever shown: scaled once as it is loaded, the full picture let go.
    const std::filesystem::path background = AssetPaths::ui_path / "background.png";
    SurfacePtr fitted;
    if (preload && preload->path() == background) {
        fitted = ImageLoader::finish_fitting(preload->take(), Settings::width, Settings::height, screen);
    } else if (AssetPaths::exists(background)) {
        fitted = ImageLoader::load_opaque_fitted(background, Settings::width, Settings::height, screen);
    }
    if (fitted) background_image = share_surface(std::move(fitted));
}

void Kestrava::load_fonts() {
    auto open_all = [this](const std::string& file) {
        font = share_font(TTF_OpenFontRW(FileReader::open(file), 1, 28));
        small_font = share_font(TTF_OpenFontRW(FileReader::open(file), 1, 18));
        victory_font = share_font(TTF_OpenFontRW(FileReader::open(file), 1, 84));
        return font && small_font && victory_font;
    };
    if (AssetPaths::assets_path) {
        std::filesystem::path file = *AssetPaths::assets_path / FONT_FILE;
        if (AssetPaths::exists(file) && RegularFile::check(file) && open_all(file.string())) return;
    }
    // The three sizes are always of one typeface: one failed open replaces all three.
    std::string system_font = FontLookup::find_system_font(SYSTEM_FONT_FAMILY);
    if (system_font.empty() || !open_all(system_font)) {
        font.reset();
        small_font.reset();
        victory_font.reset();
    }
    // Without a typeface that covers Chinese every text is an empty box: say why, and what helps.
    if (!font || !TTF_GlyphIsProvided32(font.get(), U'中') || !TTF_GlyphIsProvided32(font.get(), U'文'))
        std::fputs(NO_CHINESE_FONT_LINE, stderr);
}

void Kestrava::add_log_message(const std::string& message) {
    log_messages.push_back(message);
    while (log_messages.size() > MAX_LOG_MESSAGES) log_messages.pop_front();
}

SharedSurface Kestrava::cached_image(const std::string& name) const {
    auto entry = card_image_cache.find(name);
    return entry == card_image_cache.end() ? nullptr : entry->second;
}

CardPtr Kestrava::card_for(const MatchCard& card) const {
    auto shown = std::make_shared<Card>(card.name(), card.derived);
    shown->image = cached_image(card.name());
    return shown;
}

// Every kind's picture, as its row in the kind table names it. Kinds dealt from the deck always
// have an entry (empty when the picture is missing); the others only when theirs loaded.
void Kestrava::load_card_pictures() {
    if (!AssetPaths::assets_path) return;
    for (const CardKindInfo& row : CardKinds::all()) {
        SharedSurface picture = load_asset_picture(AssetPaths::cards_path / row.picture, true, screen);
        if (picture || row.deck_count > 0) card_image_cache[row.name] = picture;
    }
}
