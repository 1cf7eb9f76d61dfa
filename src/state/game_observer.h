// What watches a game from outside it: the game tells an observer what it
// computes and shows at the moments it does (a game chosen, a line shown, a
// key judged, a line's figures, the end report), and the host keeps the
// player's progress from it. The default observer does nothing.
#pragma once

#include <cstdint>

namespace driftkey {

enum class game_kind { drill, guided };
enum class line_outcome { typed, lost };

// A line's figures as the status line shows them, with the counts they came
// from. For guided practice only outcome is meaningful (the game shows no
// figures there).
struct shown_line {
    line_outcome outcome = line_outcome::typed;
    std::int16_t pct = 0;
    std::int16_t burst = 0;
    std::int16_t average = 0;
    std::int16_t best = 0;
    std::int16_t correct = 0;
    std::int16_t errors = 0;
};

// The end report as the game draws it: the best burst speed, the correct keys
// of the game, and the wrong keys by the character that should have been typed
// (128 counters, as the report reads them before it clears what it lists).
struct shown_report {
    std::int16_t best_burst = 0;
    std::int16_t typed = 0;
    const std::int16_t* tally = nullptr;
};

class game_observer {
public:
    virtual ~game_observer() = default;
    // A game begins: a drill game at level 2 to 4 when its level is chosen, or
    // guided practice (level 0) as its screen opens.
    virtual void game_started(game_kind kind, int level) {
        (void)kind;
        (void)level;
    }
    // A practice line appears (a falling line at the top, a guided line above
    // the keyboard).
    virtual void line_started() {}
    // A key was judged against the character that should have been typed
    // (both as the game compares them: low 7 bits; 13 for Enter).
    virtual void key_judged(char expected, char typed, bool right) {
        (void)expected;
        (void)typed;
        (void)right;
    }
    // A line ended, with what the game showed for it.
    virtual void line_ended(const shown_line& line) { (void)line; }
    // Escape ended the game before its last line.
    virtual void game_escaped() {}
    // The end report of a drill game is drawn.
    virtual void report_shown(const shown_report& report) { (void)report; }
    // The game is over (after its report, or as guided practice closes).
    virtual void game_ended() {}
};

// The observer the game reports to; never null (the default does nothing).
game_observer& observer_of_games();
// Makes watcher the observer of games, or the default when null.
void set_game_observer(game_observer* watcher);

}  // namespace driftkey
