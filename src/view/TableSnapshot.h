#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Rect.h"
#include "media/SdlHandles.h"
#include "view/Card.h"

class GameUI;

// Everything the table layers (background, table, log panel, victory screen) read, taken by
// value: two equal snapshots give the same pixels, so a composed table is reused for as long as
// the snapshot stays equal. Pictures and fonts are held, so their pointers cannot be reused by
// others while a snapshot refers to them.
class TableSnapshot {
  public:
    // A card as the view shows it.
    struct CardLook {
        std::string name;
        std::string description;
        bool derived = false;
        bool face_up = false;
        SharedSurface image;
        bool operator==(const CardLook&) const = default;
        static CardLook of(const Card& card);
    };
    // A Headquarters place: drawn only while revealed.
    struct HeadquartersLook {
        bool revealed = false;
        SharedSurface image;
        std::string owner;
        bool operator==(const HeadquartersLook&) const = default;
    };

    static TableSnapshot of(const GameUI& view);
    bool operator==(const TableSnapshot&) const = default;

    SharedSurface background_image;
    SharedSurface deck_image;
    SharedSurface card_back_image;
    SharedFont font;
    SharedFont small_font;
    SharedFont victory_font;
    Rect log_area_rect;
    int max_log_lines = 0;
    bool game_over = false;
    std::string victory_hint;
    std::optional<std::string> winner;
    std::string current_name;
    std::vector<CardLook> hand;
    std::size_t waiting_hand_size = 0;
    HeadquartersLook own_headquarters;
    HeadquartersLook opponent_headquarters;
    int cards_played_this_turn = 0;
    int max_cards_per_turn = 0;
    std::size_t deck_size = 0;
    bool animating = false;
    bool other_to_move = false;
    std::string waiting_line;
    std::vector<std::string> connection_lines;
    bool awaiting_opponent = false;
    std::string join_link;
    bool mulligan_phase = false;
    bool mulligan_done = false;
    std::set<int> selected_cards;
    Rect end_turn_btn_rect;
    Rect confirm_mulligan_btn_rect;
    std::vector<std::string> log_tail;
};
