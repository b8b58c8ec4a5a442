// Construction of the match controller: the start-up sequence, in its fixed order, and the
// loading of pictures, fonts, the deck and the opening deal.
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/AssetPaths.h"
#include "app/BoardGeometry.h"
#include "app/Random.h"
#include "app/Settings.h"
#include "game/Kestrava.h"
#include "game/MediaLibrary.h"
#include "media/FontLookup.h"
#include "media/ImageLoader.h"
#include "media/RegularFile.h"
#include "media/Scaling.h"
#include "rules/CardCatalogue.h"
#include "view/GameUI.h"
#include "view/TablePresenter.h"

namespace {
constexpr const char* FONT_FILE = "NotoSansSC-VariableFont_wght.ttf";
constexpr const char* SYSTEM_FONT_FAMILY = "microsoftyahei";

std::string utc_now() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Loads a picture under the asset root, or nothing when the root is absent or the file is missing.
SharedSurface load_asset_picture(const std::filesystem::path& path, bool keep_alpha,
                                 const SDL_Surface* screen) {
    if (!AssetPaths::assets_path || !AssetPaths::exists(path)) return nullptr;
    SurfacePtr picture = ImageLoader::load(path, keep_alpha, screen);
    return picture ? share_surface(std::move(picture)) : nullptr;
}
}  // namespace

Kestrava::Kestrava() {
    MediaLibrary::init();

    const Point size = TablePresenter::opening_size();
    window.reset(SDL_CreateWindow("KESTRAVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) throw StartupError(std::string("无法创建游戏窗口: ") + SDL_GetError());
    presenter = std::make_unique<TablePresenter>(window.get());
    screen = presenter->frame();
    if (!screen) throw StartupError(std::string("无法取得窗口绘图表面: ") + SDL_GetError());
    SDL_SetWindowTitle(window.get(), "KESTRAVA");

    clock = FrameClock();

    deck_image = nullptr;
    card_back_image = nullptr;
    background_image = nullptr;
    card_image_cache.clear();

    if (AssetPaths::assets_path) load_interface_images();
    load_fonts();

    log_messages.clear();
    start_time = utc_now();

    players.push_back(std::make_unique<Player>("玩家1"));
    players.push_back(std::make_unique<Player>("玩家2"));
    current_player = players[0].get();
    wait_player = players[1].get();
    turn_count = 0;
    cards_played_this_turn = 0;
    max_cards_per_turn = 2;
    discard_pile.clear();
    animating_card_obj.reset();
    animating_cards_queue.clear();
    mulligan_phase = true;
    mulligan_done = {{"玩家1", false}, {"玩家2", false}};
    selected_cards.clear();

    end_turn_btn_rect = BoardGeometry::end_turn_btn_rect;
    confirm_mulligan_btn_rect = BoardGeometry::confirm_mulligan_btn_rect;

    game_over = false;
    winner.reset();

    PASSIVE_CARDS = {CardCatalogue::RESIST, CardCatalogue::BLOCK};

    music_volume = 0.6;
    sfx_volume = 0.9;
    sfx.clear();

    deck.clear();
    init_deck();
    load_headquarters_image();

    try {
        init_audio();
    } catch (const std::exception& error) {
        add_log_message(std::string("音频初始化失败: ") + error.what());
    }

    ui = std::make_unique<GameUI>(*this);

    log_opening_lines();
    deal_initial_cards();
}

Kestrava::~Kestrava() {
    // Sounds and music go before the mixer that plays them closes.
    ui.reset();
    sfx.clear();
    music.reset();
    if (mixer_open) Mix_CloseAudio();
}

void Kestrava::load_interface_images() {
    deck_image = load_asset_picture(AssetPaths::ui_path / "deck_stack.png", true, screen);
    card_back_image = load_asset_picture(AssetPaths::ui_path / "card_back.png", true, screen);
    background_image = load_asset_picture(AssetPaths::ui_path / "background.png", false, screen);
    // Only the table's size of it is ever shown: scaled once here, the full picture is let go.
    if (background_image &&
        (background_image->w != Settings::width || background_image->h != Settings::height)) {
        SurfacePtr fitted = Scaling::smooth_scale(background_image.get(), Settings::width, Settings::height);
        if (fitted) background_image = share_surface(std::move(fitted));
    }
}

void Kestrava::load_fonts() {
    auto open_all = [this](const std::string& file) {
        font = share_font(TTF_OpenFont(file.c_str(), 28));
        small_font = share_font(TTF_OpenFont(file.c_str(), 18));
        victory_font = share_font(TTF_OpenFont(file.c_str(), 84));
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
}

void Kestrava::add_log_message(const std::string& message) {
    log_messages.push_back(message);
    while (log_messages.size() > MAX_LOG_MESSAGES) log_messages.pop_front();
}

SharedSurface Kestrava::cached_image(const std::string& name) const {
    auto entry = card_image_cache.find(name);
    return entry == card_image_cache.end() ? nullptr : entry->second;
}

void Kestrava::init_deck() {
    deck.clear();
    if (AssetPaths::assets_path) {
        for (const auto& [name, count] : CardCatalogue::deck_composition()) {
            card_image_cache[name] =
                load_asset_picture(AssetPaths::cards_path / (name + ".png"), true, screen);
        }
        std::filesystem::path obstacle =
            AssetPaths::cards_path / (std::string(CardCatalogue::OBSTACLE) + ".png");
        if (AssetPaths::exists(obstacle)) {
            SharedSurface picture = load_asset_picture(obstacle, true, screen);
            if (picture || !card_image_cache.contains(CardCatalogue::OBSTACLE)) {
                card_image_cache[CardCatalogue::OBSTACLE] = picture;
            }
        }
    }
    for (const auto& [name, count] : CardCatalogue::deck_composition()) {
        for (int i = 0; i < count; ++i) {
            auto card = std::make_shared<Card>(name);
            card->image = cached_image(name);
            deck.push_back(std::move(card));
        }
    }
    std::shuffle(deck.begin(), deck.end(), Random::engine());
}

void Kestrava::load_headquarters_image() {
    if (!AssetPaths::assets_path) return;
    std::filesystem::path file = AssetPaths::cards_path / (std::string(CardCatalogue::HEADQUARTERS) + ".png");
    SharedSurface picture = load_asset_picture(file, true, screen);
    if (!picture) return;
    card_image_cache[CardCatalogue::HEADQUARTERS] = picture;
    for (const auto& player : players) player->headquarters->image = picture;
}

void Kestrava::log_opening_lines() {
    add_log_message("游戏开始时间: " + start_time);
    add_log_message("游戏初始化完成。");
    add_log_message("当前玩家: " + current_player->name);
    add_log_message("开始手牌置换阶段");
}

void Kestrava::deal_initial_cards() {
    Player& first = *players[0];
    Player& second = *players[1];
    for (auto [player, count] : {std::pair<Player*, int>{&first, 3}, std::pair<Player*, int>{&second, 4}}) {
        for (int i = 0; i < count; ++i) {
            if (deck.empty()) break;
            CardPtr top = deck.back();
            deck.pop_back();
            player->draw(top);
        }
    }
    add_log_message(first.name + "获得4张初始手牌(含总部)");
    add_log_message(second.name + "获得5张初始手牌(含总部)");
}
