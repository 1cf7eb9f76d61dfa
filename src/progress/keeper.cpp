// The keeper of a run's games (see keeper.h).
#include "progress/keeper.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace progress {

namespace fs = std::filesystem;

namespace {

// A name of the run's own: its UTC moment and the process, then a number if
// another run of the same second and process id took that already.
std::string record_stem() {
    const std::time_t now = std::time(nullptr);
    // The stem is in UTC and fills 16 characters before the process id, so names made by one
    // process sort by time whatever the local zone.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text) + "-" + std::to_string(::getpid());
}

}  // namespace

history_keeper::history_keeper(history_place place, std::string where, std::string version)
    : place_(std::move(place)), where_(std::move(where)), version_(std::move(version)) {}

history_keeper::~history_keeper() {
    // The observer is registered outside this object, so it is withdrawn before the members are
    // freed. After finish both pointers are null and nothing is left to do here.
    if (watcher_ != nullptr) set_game_observer(nullptr);
    if (own_record_ != nullptr && pc::the_machine().config.record == own_record_.get())
        pc::the_machine().config.record = nullptr;
}

// Only a repeat of the latest problem is dropped, so one failure met at every game is told once,
// while A, B, A stays three entries.
void history_keeper::note(const std::string& problem) {
    if (problems_.empty() || problems_.back() != problem) problems_.push_back(problem);
}

pc::line_output* history_keeper::open_record() {
    std::error_code code;
    fs::create_directories(place_.records_dir(), code);
    if (code) {
        note("cannot make " + place_.records_dir() + ": " + code.message());
        broken_ = true;
        return nullptr;
    }
    const std::string stem = record_stem();
    // The names tried are the stem alone, then the stem with -1, up to -99.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            "records/" + stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".rec";
        const std::string path = place_.dir + "/" + name;
        // O_EXCL makes the test for an existing file and the creation one step, so another run's
        // record is never overwritten. Only EEXIST moves on to the next number; another error ends
        // the loop with errno kept for the note.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        own_record_ = std::make_unique<pc::line_output>("the record " + path, fd);
        own_record_fd_ = fd;
        record_name_ = name;
        return own_record_.get();
    }
    note("cannot make a record in " + place_.records_dir() + ": " + std::strerror(errno));
    broken_ = true;
    return nullptr;
}

// The record is borrowed and must live until finish lets go of it. Only the copy's name is settled
// here, since every history line of the run carries it; the copy itself is first made when a game
// is kept.
void history_keeper::mirror_record(const pc::line_output* record, const std::string& path) {
    mirrored_ = record;
    mirrored_path_ = path;
    record_name_ = "records/" + record_stem() + ".rec";
}

// Needs open_record or mirror_record first: without a record name, or after a failed open_record,
// nothing is watched and no game is kept.
void history_keeper::watch(pc::machine_config* config) {
    if (broken_ || record_name_.empty()) return;
    watcher_ = std::make_unique<game_watcher>(where_, version_, record_name_,
                                              [this](history_entry& entry) { keep(entry); });
    config->file_opened = [watcher = watcher_.get()](const std::string& dos_name,
                                                     const std::string& host_path) {
        watcher->file_opened(dos_name, host_path);
    };
    config->directory_listed = [watcher = watcher_.get()](const std::string& dos_template,
                                                          const std::vector<std::string>& names) {
        watcher->directory_listed(dos_template, names);
    };
    set_game_observer(watcher_.get());
}

// Copies the whole record so far, replacing the copy made for the game before under the same name,
// so earlier lines still find their games in it.
bool history_keeper::copy_mirrored_record() {
    // Each line is in the file as soon as it is made.
    if (!mirrored_->whole()) return false;
    std::string bytes;
    if (!read_whole_file(mirrored_path_, &bytes)) return false;
    const std::string path = place_.dir + "/" + record_name_;
    // Lines already in the history may point at the previous copy, so that one stays in place
    // until the new one is complete.
    const std::string aside = path + ".part";
    std::FILE* out = std::fopen(aside.c_str(), "wb");
    if (out == nullptr) return false;
    // fflush must come before fsync, which reaches only what has left the stream's own buffer.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                         std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    // fclose stands first so that the stream is closed even when the writing failed; the rename
    // runs only when both went well.
    if (std::fclose(out) != 0 || !written || std::rename(aside.c_str(), path.c_str()) != 0) {
        std::remove(aside.c_str());
        return false;
    }
    return true;
}

// Each failure returns before the append, so the game gets no line and is not counted in kept_.
void history_keeper::keep(history_entry& entry) {
    // The record first, then the texts, then the line: a line in the history
    // always has what proves it.
    if (own_record_ != nullptr) {
        if (!own_record_->whole()) {
            note(own_record_->shortfall());
            return;
        }
        if (::fsync(own_record_fd_) != 0) {
            note("cannot write the record " + place_.dir + "/" + record_name_ + ": " + std::strerror(errno));
            return;
        }
    } else if (mirrored_ != nullptr) {
        std::error_code code;
        fs::create_directories(place_.records_dir(), code);
        if (code || !copy_mirrored_record()) {
            note("cannot copy the record into " + place_.records_dir() + ": " +
                 (code ? code.message() : std::string(std::strerror(errno))));
            return;
        }
    }
    for (const auto& [name, hash] : entry.files) {
        const auto text = watcher_->texts().find(hash);
        if (text == watcher_->texts().end()) continue;
        std::string error;
        if (store_text(place_, text->second, &error).empty()) {
            note(error);
            return;
        }
    }
    const std::string problem = append_history_line(place_, to_json_line(entry));
    if (!problem.empty()) {
        note(problem);
        return;
    }
    // Counted only once the line is appended, as finish deletes the run's own record when the
    // count is 0.
    ++kept_;
    if (on_kept_) on_kept_();
}

std::string history_keeper::finish() {
    if (watcher_ != nullptr) {
        // The machine may go on opening and listing files after the history
        // is finished: its hooks must not reach the freed watcher.
        pc::machine_config& config = pc::the_machine().config;
        config.file_opened = nullptr;
        config.directory_listed = nullptr;
        set_game_observer(nullptr);
        watcher_.reset();
    }
    if (own_record_ != nullptr) {
        // The machine's pointer is cleared before the record it points to is closed and freed, but
        // only if it is still this one.
        if (pc::the_machine().config.record == own_record_.get()) pc::the_machine().config.record = nullptr;
        const bool whole = own_record_->close();
        const std::string path = place_.dir + "/" + record_name_;
        // With no game kept, no line names this record, so it goes, and a shortfall in it is not
        // worth telling.
        if (kept_ == 0) {
            std::remove(path.c_str());
        } else if (!whole) {
            note(own_record_->shortfall());
        }
        own_record_.reset();
    } else if (mirrored_ != nullptr && kept_ > 0) {
        // The run's end too, for a record that ends as the run did.
        if (!copy_mirrored_record()) note("cannot copy the record into " + place_.records_dir());
    }
    mirrored_ = nullptr;
    if (problems_.empty()) return {};
    // Three problems give the first one in full, then "(and 2 more)".
    std::string line = "the history in " + place_.dir + " was not kept whole: " + problems_.front();
    if (problems_.size() > 1) line += " (and " + std::to_string(problems_.size() - 1) + " more)";
    return line;
}

}  // namespace progress
