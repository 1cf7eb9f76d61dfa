// Keeping a run's games: the run's record in records/, each finished game's
// practice texts in texts/ and its line in history.jsonl. Nothing here stops
// the game: what cannot be kept is told once, when the program ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/record.h"
#include "progress/game_watcher.h"
#include "progress/history.h"

namespace progress {

class history_keeper {
public:
    // where: "window", "terminal", "page" or "simulator"; version: the
    // program's.
    history_keeper(history_place place, std::string where, std::string version);
    ~history_keeper();
    history_keeper(const history_keeper&) = delete;
    history_keeper& operator=(const history_keeper&) = delete;

    // Makes this run's record in records/ and returns it for the machine to
    // write (the caller writes its head); null when it cannot be made, and the
    // history is then not kept.
    pc::line_output* open_record();
    // The run's record goes to a file of the player's own (--record): it is
    // copied into records/ as each game is kept.
    void mirror_record(const pc::line_output* record, const std::string& path);

    // Watches the machine about to start with config: the files the game
    // opens, the folders it lists, and the games (as the observer of games)
    // until finish.
    void watch(pc::machine_config* config);

    // The run is over: stops watching, closes the record (removed when no
    // game was kept) and returns what could not be kept, one line, or empty.
    std::string finish();

    // Called after each game kept, its line in the history (the page takes
    // the history into the browser's storage then).
    void on_kept(std::function<void()> kept) { on_kept_ = std::move(kept); }

    // The games kept so far.
    int games_kept() const { return kept_; }

private:
    void keep(history_entry& entry);
    void note(const std::string& problem);
    bool copy_mirrored_record();

    history_place place_;
    std::string where_;
    std::string version_;
    std::string record_name_;  // relative to the history folder
    std::unique_ptr<pc::line_output> own_record_;
    int own_record_fd_ = -1;  // the descriptor own_record_ writes (owned by it), for fsync
    const pc::line_output* mirrored_ = nullptr;
    std::string mirrored_path_;
    std::unique_ptr<game_watcher> watcher_;
    std::vector<std::string> problems_;
    std::function<void()> on_kept_;
    int kept_ = 0;
    bool broken_ = false;
};

}  // namespace progress
