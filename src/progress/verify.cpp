// The replay proof (see verify.h): each record replayed on the headless
// machine in a worker process of its own (the machine and the game are one
// per process), and every history line compared with its replay's entry.
#include "progress/verify.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/file_names.h"
#include "platform/headless/simulation.h"
#include "platform/record.h"
#include "progress/game_watcher.h"

namespace progress {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One record to replay, with the practice files its games opened.
struct replay_job {
    std::string record;                        // relative to the history folder
    std::map<std::string, std::string> files;  // DOS name -> hash
    std::set<std::string> listed;              // names the run's searches of its folder listed
    std::vector<std::size_t> entries;          // indices into the history's entries
};

// What a replay left: its games, or why it could not run.
struct replay_outcome {
    std::vector<history_entry> games;
    std::string error;
    bool done = false;
};

// A DOS name a replay can put in its folder as it is: no drive, no path.
bool plain_name(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

// A search of the current folder: a template without a drive or a folder.
bool searches_current_folder(const std::string& dos_template) {
    return dos_template.find_first_of("/\\:") == std::string::npos;
}

// The first name the line's searches of the current folder listed that no
// search can have listed (see pc::listable_name): the only names a replay
// lays out, and a history line is a file anyone can edit. Null when there is
// none.
const std::string* unlisted_name(const history_entry& entry) {
    for (const listing_entry& listing : entry.listed) {
        if (!searches_current_folder(listing.dos_template)) continue;
        for (const std::string& name : listing.names)
            if (!pc::listable_name(name)) return &name;
    }
    return nullptr;
}

// The first file the line's games opened by a name with a drive or a folder
// (a practice file chosen elsewhere on the disk): the replay's machine finds
// only the files of its own folder. Null when there is none.
const std::string* file_outside_folder(const history_entry& entry) {
    for (const auto& [name, hash] : entry.files)
        if (!plain_name(name)) return &name;
    return nullptr;
}

// Where in the replay's folder the text the game opened as name goes: the
// listed name that the machine's open finds for it, so that the folder holds
// each listed name once; otherwise the name itself.
std::string placed_name(const std::string& name, const std::set<std::string>& listed) {
    const std::string* found = pc::entry_found(name, listed);
    return found != nullptr ? *found : name;
}

// Lays out the replay's folder: every name the run's searches listed, empty
// (the game reads only their names), then each text the run opened under
// the name it is found by.
void lay_out(const std::string& folder, const history_place& place, const replay_job& job) {
    for (const std::string& name : job.listed) std::ofstream(folder + "/" + name, std::ios::binary);
    for (const auto& [name, hash] : job.files) {
        std::string bytes;
        if (!read_whole_file(place.texts_dir() + "/" + hash, &bytes)) continue;
        std::ofstream(folder + "/" + placed_name(name, job.listed), std::ios::binary) << bytes;
    }
}

// Replays one record in this process and returns its games.
replay_outcome replay(const history_place& place, const replay_job& job, const game_main& game) {
    replay_outcome out;
    std::string text;
    if (!read_whole_file(place.dir + "/" + job.record, &text)) return out.error = "cannot read it", out;
    pc::script record;
    std::string error;
    if (!pc::parse_script(text, &record, &error)) return out.error = "not a record: " + error, out;

    char folder_template[] = "/tmp/driftkey-verify-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string folder_pattern = tmp != nullptr && tmp[0] == '/'
                                     ? std::string(tmp) + "/driftkey-verify-XXXXXX"
                                     : std::string(folder_template);
    if (::mkdtemp(folder_pattern.data()) == nullptr) return out.error = "no scratch folder", out;
    const std::string folder = folder_pattern;
    lay_out(folder, place, job);

    game_watcher watcher("", "", job.record, [&](history_entry& entry) { out.games.push_back(entry); });
    pc::sim::options opts;
    opts.parsed = &record;
    opts.trace = false;  // the watcher hears what the game reports
    opts.idle_s = 1;
    opts.machine.working_dir = folder;
    opts.machine.confined_to_working_dir = true;  // a record may name any host path
    opts.machine.capture_stdout = true;
    if (record.start_time_s) opts.machine.start_time_s = *record.start_time_s;
    if (record.start_ticks) opts.machine.start_ticks = *record.start_ticks;
    if (record.detected) opts.machine.detected = *record.detected;
    opts.machine.file_opened = [&](const std::string& dos_name, const std::string& host_path) {
        watcher.file_opened(dos_name, host_path);
    };
    opts.machine.directory_listed = [&](const std::string& dos_template,
                                        const std::vector<std::string>& names) {
        watcher.directory_listed(dos_template, names);
    };
    std::vector<std::string> args = record.game_args.value_or(std::vector<std::string>{});
    std::vector<char*> argv{const_cast<char*>("DRIFTKEY")};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    set_game_observer(&watcher);
    const pc::sim::result result =
        pc::sim::run(opts, [&] { return game(static_cast<int>(argv.size() - 1), argv.data()); });
    set_game_observer(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!result.script_error.empty()) out.error = "not a record: " + result.script_error;
    out.done = out.error.empty();
    return out;
}

// The worker's messages, a line each: "<job> game <json>", "<job> error <text>", "<job> done".
void run_worker(int out_fd, const history_place& place, const std::vector<replay_job>& jobs, unsigned first,
                unsigned step, const game_main& game) {
    std::string buffer;
    auto flush = [&] {
        std::size_t at = 0;
        while (at < buffer.size()) {
            const ssize_t written = ::write(out_fd, buffer.data() + at, buffer.size() - at);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
        buffer.clear();
    };
    for (std::size_t j = first; j < jobs.size(); j += step) {
        const replay_outcome outcome = replay(place, jobs[j], game);
        for (const history_entry& entry : outcome.games)
            buffer += std::to_string(j) + " game " + to_json_line(entry) + "\n";
        if (!outcome.error.empty()) buffer += std::to_string(j) + " error " + outcome.error + "\n";
        buffer += std::to_string(j) + " done\n";
        if (buffer.size() > 1 << 16) flush();
    }
    flush();
}

// Replays every job over workers processes and gathers what each replay left.
std::vector<replay_outcome> replay_all(const history_place& place, const std::vector<replay_job>& jobs,
                                       const game_main& game, unsigned workers) {
    std::vector<replay_outcome> outcomes(jobs.size());
    workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(jobs.size())));
    std::vector<pid_t> children;
    std::vector<int> fds;
    std::fflush(nullptr);
    for (unsigned w = 0; w < workers && !jobs.empty(); ++w) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) break;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            break;
        }
        if (child == 0) {
            ::close(pipe_fds[0]);
            for (int fd : fds) ::close(fd);
            run_worker(pipe_fds[1], place, jobs, w, workers, game);
            ::close(pipe_fds[1]);
            std::_Exit(0);
        }
        ::close(pipe_fds[1]);
        children.push_back(child);
        fds.push_back(pipe_fds[0]);
    }
    // Every worker is read as it writes, so that none waits on a full pipe.
    std::vector<std::string> pending(fds.size());
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    std::size_t open = fds.size();
    auto take_line = [&](const std::string& line) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) return;
        const std::size_t job = std::strtoul(line.c_str(), nullptr, 10);
        if (job >= outcomes.size()) return;
        const std::string rest = line.substr(space + 1);
        if (rest.rfind("game ", 0) == 0) {
            history_entry entry;
            std::string error;
            if (from_json_line(rest.substr(5), &entry, &error))
                outcomes[job].games.push_back(std::move(entry));
        } else if (rest.rfind("error ", 0) == 0) {
            outcomes[job].error = rest.substr(6);
        } else if (rest == "done") {
            outcomes[job].done = outcomes[job].error.empty();
        }
    };
    while (open > 0) {
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].fd < 0 || polled[i].revents == 0) continue;
            char chunk[1 << 16];
            const ssize_t got = ::read(polled[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(polled[i].fd);
                polled[i].fd = -1;
                --open;
                continue;
            }
            pending[i].append(chunk, static_cast<std::size_t>(got));
            std::size_t start = 0, end = 0;
            while ((end = pending[i].find('\n', start)) != std::string::npos) {
                take_line(pending[i].substr(start, end - start));
                start = end + 1;
            }
            pending[i].erase(0, start);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    // A job a worker never finished (it crashed in the replay) says so.
    for (replay_outcome& outcome : outcomes) {
        if (!outcome.done && outcome.error.empty()) outcome.error = "its replay did not finish";
    }
    return outcomes;
}

// The fields of a line that its replay reproduces: all but the program's
// version, where it was played and the spelling of its moment.
json comparable(const history_entry& entry) {
    history_entry copy = entry;
    copy.version.clear();
    copy.where.clear();
    copy.when.clear();
    return json::parse(to_json_line(copy));
}

// The first difference between two JSON values, as "path: kept A, replayed B".
std::string first_difference(const json& kept, const json& replayed, const std::string& path) {
    if (kept.type() == replayed.type() && kept.is_object()) {
        std::set<std::string> keys;
        for (const auto& item : kept.items()) keys.insert(item.key());
        for (const auto& item : replayed.items()) keys.insert(item.key());
        for (const std::string& key : keys) {
            const std::string at = path.empty() ? key : path + "." + key;
            if (!kept.contains(key)) return at + ": not kept, replayed " + replayed[key].dump();
            if (!replayed.contains(key)) return at + ": kept " + kept[key].dump() + ", not replayed";
            std::string found = first_difference(kept[key], replayed[key], at);
            if (!found.empty()) return found;
        }
        return {};
    }
    if (kept.type() == replayed.type() && kept.is_array()) {
        for (std::size_t i = 0; i < std::min(kept.size(), replayed.size()); ++i) {
            std::string found =
                first_difference(kept[i], replayed[i], path + "[" + std::to_string(i + 1) + "]");
            if (!found.empty()) return found;
        }
        if (kept.size() != replayed.size())
            return path + ": " + std::to_string(kept.size()) + " kept, " + std::to_string(replayed.size()) +
                   " replayed";
        return {};
    }
    if (kept == replayed) return {};
    return path + ": kept " + kept.dump() + ", replayed " + replayed.dump();
}

// What is wrong with the kept text of this hash ("texts/<hash> is gone" or
// "... is damaged"), or an empty string; each text read and hashed once.
const std::string& text_problem(const history_place& place, const std::string& hash,
                                std::map<std::string, std::string>* seen) {
    const auto [at, added] = seen->emplace(hash, std::string());
    if (!added) return at->second;
    std::string bytes;
    std::error_code code;
    const std::string path = place.texts_dir() + "/" + hash;
    if (!fs::is_regular_file(path, code) || !read_whole_file(path, &bytes))
        at->second = "texts/" + hash + " is gone";
    else if (sha256_hex(bytes) != hash)
        at->second = "texts/" + hash + " is damaged: its bytes do not hash to its name";
    return at->second;
}

// A name in double quotes as it is, or, when it holds a quote or a byte
// outside printable ASCII, as a JSON string (a stray byte replaced): a
// history line is a file anyone can edit.
std::string quoted(const std::string& name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '"'; }))
        return "\"" + name + "\"";
    return json(name).dump(-1, ' ', false, json::error_handler_t::replace);
}

unsigned core_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

}  // namespace

verify_report verify_history(const history_place& place, const game_main& game, unsigned workers) {
    verify_report report;
    read_history_result history = read_history(place);
    report.warnings = history.warnings;
    if (history.missing) {
        report.findings.push_back({0, "there is no history in " + place.dir});
        return report;
    }
    report.entries = history.entries.size();
    // A garbled line is damage; a last line cut short is a game whose write a
    // crash stopped, told only as a warning.
    for (std::size_t i = 0; i < history.skipped.size(); ++i) {
        if (i + 1 == history.skipped.size() && history.torn_end) break;
        report.findings.push_back({history.skipped[i], "not a whole history line"});
    }

    // One job for each record that is still there; a line whose record or
    // text is gone is named without a replay.
    std::vector<replay_job> jobs;
    std::map<std::string, std::size_t> job_of;
    std::size_t records_gone = 0;
    std::map<std::string, std::string> texts_seen;
    for (std::size_t i = 0; i < history.entries.size(); ++i) {
        const history_entry& entry = history.entries[i];
        const std::size_t line = history.line_numbers[i];
        // A name the keeper never writes could read a file out of the folder.
        if (const std::string misnamed = misnamed_file(entry); !misnamed.empty()) {
            report.findings.push_back({line, misnamed});
            continue;
        }
        std::error_code code;
        if (entry.record.empty() || !fs::is_regular_file(place.dir + "/" + entry.record, code)) {
            report.findings.push_back({line, "its record " + entry.record + " is gone"});
            ++records_gone;
            continue;
        }
        std::string problem;
        for (const auto& [name, hash] : entry.files)
            if (const std::string& p = text_problem(place, hash, &texts_seen); !p.empty()) problem = p;
        if (!entry.text.empty())
            if (const std::string& p = text_problem(place, entry.text, &texts_seen); !p.empty()) problem = p;
        if (!problem.empty()) {
            report.findings.push_back({line, "its practice text " + problem});
            continue;
        }
        if (const std::string* misnamed = unlisted_name(entry)) {
            report.findings.push_back(
                {line, "its listing names " + quoted(*misnamed) + ", which is no plain file name"});
            continue;
        }
        if (const std::string* outside = file_outside_folder(entry)) {
            report.findings.push_back(
                {line,
                 "its game opened " + quoted(*outside) +
                     ", a name with a folder or a drive; a replay reads only the files of its own folder"});
            continue;
        }
        auto [at, added] = job_of.emplace(entry.record, jobs.size());
        if (added) jobs.push_back({entry.record, {}, {}, {}});
        replay_job& job = jobs[at->second];
        for (const auto& [name, hash] : entry.files) job.files.emplace(name, hash);
        for (const listing_entry& listing : entry.listed) {
            if (searches_current_folder(listing.dos_template))
                job.listed.insert(listing.names.begin(), listing.names.end());
        }
        job.entries.push_back(i);
    }
    if (!history.entries.empty() && records_gone == history.entries.size()) {
        report.findings.push_back({0, "no line of the history has its record: the records are gone"});
    }
    report.records = jobs.size();

    const std::vector<replay_outcome> outcomes =
        replay_all(place, jobs, game, workers == 0 ? core_count() : workers);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const replay_outcome& outcome = outcomes[j];
        std::vector<bool> matched(outcome.games.size(), false);
        for (std::size_t i : jobs[j].entries) {
            const history_entry& kept = history.entries[i];
            const std::size_t line = history.line_numbers[i];
            if (!outcome.error.empty()) {
                report.findings.push_back(
                    {line, "its record " + kept.record + " cannot be replayed: " + outcome.error});
                continue;
            }
            // The replayed game that began at the same moment of the record.
            std::size_t found = outcome.games.size();
            for (std::size_t g = 0; g < outcome.games.size(); ++g) {
                if (!matched[g] && std::fabs(outcome.games[g].start_s - kept.start_s) < 5e-7) {
                    found = g;
                    break;
                }
            }
            if (found == outcome.games.size()) {
                report.findings.push_back({line, "its record " + kept.record +
                                                     " has no game that starts at " +
                                                     std::to_string(kept.start_s) + " s"});
                continue;
            }
            matched[found] = true;
            const history_entry& replayed = outcome.games[found];
            std::string difference = first_difference(comparable(kept), comparable(replayed), "");
            std::int64_t kept_when = 0, replayed_when = 0;
            if (difference.empty() &&
                (!parse_iso_time(kept.when, &kept_when) || !parse_iso_time(replayed.when, &replayed_when) ||
                 kept_when != replayed_when))
                difference = "when: kept " + kept.when + ", replayed " + replayed.when;
            if (!difference.empty()) {
                report.findings.push_back(
                    {line, "its record " + kept.record + " does not reproduce it: " + difference});
                continue;
            }
            ++report.reproduced;
        }
    }
    std::sort(report.findings.begin(), report.findings.end(),
              [](const verify_finding& a, const verify_finding& b) { return a.line_number < b.line_number; });
    return report;
}

}  // namespace progress
