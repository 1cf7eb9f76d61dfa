// The sums of a progress report, which its two readers share: the report of
// history entries (stats.cpp, build_report) and of the history file read in
// place by the fast JSON reader (stats_read.cpp, read_report).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "progress/stats.h"

namespace progress::detail {

inline double accuracy(std::int64_t presses, std::int64_t wrong) {
    return presses == 0 ? 0 : 100.0 * (presses - wrong) / presses;
}

inline std::string short_date(const std::string& when) {
    return when.size() >= 16 ? when.substr(0, 10) + " " + when.substr(11, 5) : when;
}

// Whether the filter passes the game of file, level and when.
bool passes(const game_filter& filter, const std::string& file, int level, const std::string& when);

// The keys of many games added up. The game's characters are single 7-bit
// ones: they are added up in tables by code, anything else by name.
struct key_tables {
    std::vector<key_summary> by_code = std::vector<key_summary>(128);
    std::vector<double> time_by_code = std::vector<double>(128);  // the sum of every timed key's time
    std::vector<std::int64_t> swaps_by_code = std::vector<std::int64_t>(128 * 128);  // typed * 128 + expected
    std::map<std::string, key_summary> other_keys;
    std::map<std::string, double> other_time_ms;
    std::map<std::pair<std::string, std::string>, std::int64_t> other_swaps;

    static int code_of(std::string_view key) {
        return key.size() == 1 && static_cast<unsigned char>(key[0]) < 128 ? static_cast<int>(key[0]) : -1;
    }
    void add_key(std::string_view key, std::int64_t presses, std::int64_t wrong, std::int64_t timed,
                 double mean_ms) {
        const int code = code_of(key);
        key_summary& total = code >= 0 ? by_code[code] : other_keys[std::string(key)];
        if (total.key.empty()) total.key = key;
        total.presses += presses;
        total.wrong += wrong;
        total.timed += timed;
        (code >= 0 ? time_by_code[code] : other_time_ms[std::string(key)]) += mean_ms * timed;
    }
    void add_swap(std::string_view typed, std::string_view expected, std::int64_t times) {
        const int t = code_of(typed), e = code_of(expected);
        if (t >= 0 && e >= 0)
            swaps_by_code[t * 128 + e] += times;
        else
            other_swaps[{std::string(typed), std::string(expected)}] += times;
    }
    void merge(const key_tables& other) {
        for (int code = 0; code < 128; ++code) {
            const key_summary& k = other.by_code[code];
            if (!k.key.empty()) add_key(k.key, k.presses, k.wrong, 0, 0);
            by_code[code].timed += k.timed;
            time_by_code[code] += other.time_by_code[code];
        }
        for (const auto& [key, k] : other.other_keys) add_key(key, k.presses, k.wrong, 0, 0);
        for (const auto& [key, k] : other.other_keys) other_keys[key].timed += k.timed;
        for (const auto& [key, ms] : other.other_time_ms) other_time_ms[key] += ms;
        for (std::size_t i = 0; i < swaps_by_code.size(); ++i) swaps_by_code[i] += other.swaps_by_code[i];
        for (const auto& [pair, times] : other.other_swaps) other_swaps[pair] += times;
    }
    void finish(progress_report* report) {
        for (int code = 0; code < 128; ++code) {
            key_summary& total = by_code[code];
            if (total.key.empty()) continue;
            if (total.timed > 0) total.mean_ms = time_by_code[code] / total.timed;
            report->keys.push_back(total);
        }
        for (auto& [key, total] : other_keys) {
            if (total.timed > 0) total.mean_ms = other_time_ms[key] / total.timed;
            report->keys.push_back(total);
        }
        std::sort(report->keys.begin(), report->keys.end(),
                  [](const key_summary& a, const key_summary& b) { return a.key < b.key; });
        for (int typed = 0; typed < 128; ++typed)
            for (int code = 0; code < 128; ++code)
                if (swaps_by_code[typed * 128 + code] > 0)
                    other_swaps[{std::string(1, static_cast<char>(typed)),
                                 std::string(1, static_cast<char>(code))}] =
                        swaps_by_code[typed * 128 + code];
        for (const auto& [pair, times] : other_swaps)
            report->swaps.push_back({pair.first, pair.second, times});
        std::stable_sort(report->swaps.begin(), report->swaps.end(),
                         [](const swapped_pair& a, const swapped_pair& b) { return a.times > b.times; });
    }
};

// The best of each file and level, and each file's trend, from the games.
void finish_report(progress_report* report);

}  // namespace progress::detail
