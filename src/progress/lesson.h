// Practice made from the player's own weak keys: the keys the kept games went
// worst on, and a practice file of real words that drills them. Pure
// functions of their inputs (history entries or keys, a word table, a seed),
// with no file, clock or host call, so that any build of the game can make
// the same file from the same history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "progress/history.h"

namespace progress {

// A word and how often the ranking's text has it.
struct lesson_word {
    const char* text;  // small letters, perhaps an apostrophe inside (don't)
    std::uint32_t count;
};

// Words most common first, and how often the same text has each printable
// character (by code, 128 of them): how often a key comes up in ordinary text.
struct word_table {
    const lesson_word* words;
    std::size_t size;
    const std::uint32_t* char_counts;
};

// The words of dasher-data's English training text (GPL-2+), counted at
// build time (tools/wordgen) and compiled in.
const word_table& built_in_words();

// How one key fared over the games considered.
struct key_record {
    char key = 0;
    int presses = 0;
    int wrong = 0;
    int timed = 0;       // presses with a time from the key before
    double mean_ms = 0;  // over the timed presses
    double errors_per_100() const { return presses == 0 ? 0.0 : 100.0 * wrong / presses; }
};

// Which kept games the weak keys are taken from: the last `last` of them,
// only those played with `file` (a DOS name, any case) when it is given.
struct games_choice {
    std::size_t last = 20;
    std::string file;
};

// The keys of the games chosen, weakest first: by errors per hundred
// presses, then by time per key (slowest first; a key with no time known
// after those with one). Only keys that can stand in a practice line
// (printable ASCII and Space) pressed at least least_presses times count.
struct key_ranking {
    std::vector<key_record> keys;
    std::size_t games = 0;  // how many games were considered
    std::string first_when, last_when;
    std::string file;  // the choice's file, if any
};
constexpr int least_presses = 3;
key_ranking rank_weak_keys(const std::vector<history_entry>& entries, const games_choice& choice);

// Up to this many keys are drilled at once.
constexpr std::size_t most_lesson_keys = 10;
constexpr int default_lesson_lines = 20;
constexpr int most_lesson_lines = 40;

// What is wrong with keys as the keys to drill, or an empty string: each a
// printable ASCII character or Space, none twice, at most most_lesson_keys.
std::string lesson_keys_problem(const std::string& keys);

struct lesson_request {
    std::string keys;  // the keys to drill, weakest first
    std::uint64_t seed = 1;
    int lines = default_lesson_lines;  // practice lines, 2 to most_lesson_lines
    std::string name = "WEAK.DAT";     // the file's own name, for its heading
    // The ranking the keys were taken from, for the heading; null when the
    // keys were given.
    const key_ranking* from = nullptr;
};

// The practice file's whole text: comment lines that say which keys it
// drills, whence they came and how to make the same lines again, then the
// practice lines. Every second line, from the first, is made of words with
// the keys drilled; the others of the commonest words; no word comes again
// within ten words, and the same request gives the same text. Capitals,
// digits and symbols stand where real text has them: a capital starting a
// word, a digit in a number, a comma after a word, brackets around one.
// The keys must pass lesson_keys_problem.
std::string make_lesson(const lesson_request& request, const word_table& words);

// How often key comes up in the table's ordinary text, from 0 to 1.
double ordinary_share(const word_table& words, char key);

}  // namespace progress
