#pragma once

#include "ai/ComputerPlayer.h"
#include "ai/Determinizer.h"
#include "ai/Search.h"

// The normal and hard computers: determinized Monte Carlo search over the positions the seat
// may be in, with a fixed number of playouts per decision. The settings say how much of what the
// seat has seen goes into dealing those positions.
class SearchPlayer : public ComputerPlayer {
  public:
    struct Settings {
        int playouts = 1000;
        Determinizer::Options deal;
        // Deal the other hand from the seat's memory of the match (else from the view alone).
        bool remember = true;
        // Choose the cards sent back in the mulligan by search (else by the rules of thumb), with
        // this many playouts.
        int mulligan_playouts = 0;
        // Finish the matches with the tuned weights (else with the classic rules of thumb).
        bool tuned_playouts = true;
        int playout_noise_percent = 10;
        // Shares (in percent) of the plays made without looking ahead: by the rules of thumb, or
        // any move the table takes, drawn from the seed and the position like easy's.
        int rules_play_percent = 0;
        int random_play_percent = 0;
    };
    static Settings normal();
    static Settings hard();

    SearchPlayer(const Settings& settings, std::uint64_t seed);

  protected:
    Move decide(const SeatView& view, const std::vector<Move>& legal,
                const SeatMemory& memory) const override;

  private:
    // One step of the mulligan: a toggle towards the searched selection, or the confirmation.
    Move mulligan_step(const SeatView& view, const std::vector<Move>& legal) const;

    Settings settings_;
    Search::Budget budget_;
    std::uint64_t seed_;
};
