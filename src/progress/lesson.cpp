// The lesson maker: ranks the keys of the kept games and writes a practice
// file of real words that drills the weakest. Each word is taken from the
// ranked table near its top; a key that real text only has beside a word (a
// capital, a digit, a symbol) is put there: Quite, 1987, (word), word;.
// The random numbers are the engine's raw draws reduced by hand, so that
// every standard library gives the same file from the same seed.
#include "progress/lesson.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <deque>
#include <map>
#include <random>

namespace progress {

namespace {

constexpr std::size_t no_repeat_words = 10;
// The common lines take the commonest words of the table; the weak lines any
// word of the first weak_pool that holds a weak key, the commoner the likelier.
constexpr std::size_t common_pool = 250;
constexpr std::size_t weak_pool = 3000;
// Fewer words than this begin with a letter: its capital is drilled in words
// written all in capitals (as a heading or a name of letters has them).
constexpr std::size_t fewest_initials = 12;
constexpr std::size_t samples_per_word = 4;
constexpr int shortest_line = 50;
constexpr int longest_line = 66;
// A weak key comes up at least twice as often as in ordinary text, where
// words allow: the maker aims a little above, as the last line can only
// bring a key so near.
constexpr double wanted_factor = 2.25;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_name(std::string name) {
    for (char& c : name) c = to_upper(c);
    return name;
}

// A DOS name as the chooser takes one: any case, .DAT when it has no dot.
bool same_dos_name(const std::string& kept, const std::string& given) {
    std::string wanted = upper_name(given);
    if (wanted.find('.') == std::string::npos) wanted += ".DAT";
    return upper_name(kept) == wanted;
}

// A piece of a practice line, and the words it is made of (the no-repeat
// rule's units: a number is a word of its own).
struct token {
    std::string text;
    std::vector<std::string> words;
};

bool in_word(char c) { return is_lower(c) || is_upper(c) || is_digit(c) || c == '\''; }

// The token of text: its words are its runs of letters and digits (an
// apostrophe inside one, as in don't), in small letters.
token make_token(const std::string& text) {
    token t{text, {}};
    std::string word;
    auto close = [&] {
        while (!word.empty() && word.back() == '\'') word.pop_back();
        if (!word.empty()) t.words.push_back(word);
        word.clear();
    };
    for (const char c : text) {
        if (in_word(c) && !(c == '\'' && word.empty())) {
            word += to_lower(c);
        } else {
            close();
        }
    }
    close();
    return t;
}

class lesson_maker {
public:
    lesson_maker(const lesson_request& request, const word_table& table)
        : table_(table), keys_(request.keys), rng_(request.seed) {
        const std::size_t pool = std::min(table.size, weak_pool);
        for (std::size_t i = 0; i < pool; ++i) {
            const std::string word = table.words[i].text;
            for (const char c : word) {
                if (!is_lower(c)) continue;
                auto& list = containing_[static_cast<unsigned char>(c)];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
            if (is_lower(word[0])) initials_[static_cast<unsigned char>(word[0])].push_back(i);
            if (word.find('\'') != std::string::npos) contractions_.push_back(i);
            if (i < common_pool) {
                common_.push_back(i);
                if (word.size() <= 2) short_.push_back(i);
                if (word.find('\'') == std::string::npos) plain_.push_back(i);
            }
        }
        space_weak_ = keys_.find(' ') != std::string::npos;
        for (const char key : keys_) share_.push_back(ordinary_share(table, key));
    }

    std::vector<std::string> lines(int count) {
        std::vector<std::string> made;
        for (int i = 0; i < count; ++i) made.push_back(line(i % 2 == 0));
        return made;
    }

private:
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    // Nearer the front the likelier: the smaller of two draws.
    std::size_t toward_front(std::size_t n) {
        const std::uint64_t a = below(n);
        const std::uint64_t b = below(n);
        return static_cast<std::size_t>(std::min(a, b));
    }

    bool fresh(const std::string& word) const {
        return std::find(recent_.begin(), recent_.end(), word) == recent_.end();
    }
    // None of its words recent, nor twice in it (5+5).
    bool fresh(const token& t) const {
        for (std::size_t i = 0; i < t.words.size(); ++i) {
            if (!fresh(t.words[i]) ||
                std::find(t.words.begin(), t.words.begin() + i, t.words[i]) != t.words.begin() + i)
                return false;
        }
        return true;
    }

    // How near key i is to its wanted share: 1 is there.
    // A key ordinary text never has is there once it has come up.
    double reached(std::size_t i) const {
        const std::size_t count = counts_[static_cast<unsigned char>(keys_[i])];
        if (share_[i] <= 0) return count > 0 ? 1 : 0;
        if (total_ == 0) return 0;
        const double share = static_cast<double>(count) / total_;
        return share / (wanted_factor * share_[i]);
    }

    bool any_short() const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (reached(i) < 1) return true;
        return false;
    }

    // How much the token does for the keys still short of their share, by
    // character typed (its blank after it included).
    double worth(const std::string& text) const {
        double sum = 0;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const double need = reached(i) < 1 ? 1 + 2 * (1 - reached(i)) : 0.1;
            const int times = keys_[i] == ' '
                                  ? 1 + static_cast<int>(std::count(text.begin(), text.end(), ' '))
                                  : static_cast<int>(std::count(text.begin(), text.end(), keys_[i]));
            sum += need * times;
        }
        // A word the file has had already is worth less each time: variety.
        const auto used = uses_.find(text);
        const double times_used = used == uses_.end() ? 0 : used->second;
        return sum / static_cast<double>(text.size() + 1) / (1 + times_used);
    }

    // A fresh word of list (indices into the table), near its front: the
    // best for the keys of a few drawn, or the first fresh one when the
    // draws find none; empty when every word of the list is recent.
    std::string word_of(const std::vector<std::size_t>& list, bool weigh) {
        if (list.empty()) return {};
        std::string best;
        double best_worth = -1;
        int found = 0;
        const int wanted = !weigh        ? 1
                           : any_short() ? static_cast<int>(2 * samples_per_word)
                                         : static_cast<int>(samples_per_word);
        for (int tries = 0; tries < 32 && found < wanted; ++tries) {
            const std::string word = table_.words[list[toward_front(list.size())]].text;
            if (!fresh(word)) continue;
            ++found;
            const double w = weigh ? worth(word) : 0;
            if (w > best_worth) {
                best = word;
                best_worth = w;
            }
        }
        if (!best.empty()) return best;
        for (const std::size_t i : list) {
            if (fresh(table_.words[i].text)) return table_.words[i].text;
        }
        return {};
    }

    std::string number_with(char digit) {
        static constexpr std::size_t lengths[] = {1, 2, 2, 3, 4, 4};
        const std::size_t length = lengths[below(std::size(lengths))];
        std::string number;
        for (std::size_t i = 0; i < length; ++i) number += static_cast<char>('0' + below(10));
        std::size_t at = below(length);
        if (digit == '0' && at == 0 && length > 1) at = 1 + below(length - 1);
        number[at] = digit;
        if (number[0] == '0' && length > 1) number[0] = static_cast<char>('1' + below(9));
        return number;
    }
    std::string any_number() { return number_with(static_cast<char>('0' + below(10))); }

    token word_token(const std::vector<std::size_t>& list, bool weigh) {
        const std::string word = word_of(list, weigh);
        if (word.empty()) return {};
        return make_token(word);
    }

    // The symbol where real text has it: after a word, around one, between
    // two, or beside a number.
    token symbol_token(char symbol) {
        if (symbol == '\'') {
            token contraction = word_token(contractions_, false);
            if (!contraction.text.empty()) return contraction;
        }
        const std::string word = word_of(plain_, false);
        if (word.empty()) return {};
        const std::string one(1, symbol);
        auto between = [&](const std::string& joint) -> token {
            recent_.push_back(word);  // so that the second word differs
            const std::string second = word_of(plain_, false);
            recent_.pop_back();
            if (second.empty()) return {};
            return make_token(word + joint + second);
        };
        switch (symbol) {
            case ',':
            case '.':
            case ';':
            case ':':
            case '!':
            case '?': return make_token(word + one);
            case '(':
            case ')': return make_token("(" + word + ")");
            case '[':
            case ']': return make_token("[" + word + "]");
            case '{':
            case '}': return make_token("{" + word + "}");
            case '<':
            case '>': return make_token("<" + word + ">");
            case '"':
            case '\'':
            case '`':
            case '*': return make_token(one + word + one);
            case '-':
            case '_':
            case '/':
            case '\\':
            case '|':
            case '@': return between(one);
            case '&': return between(" & ");
            case '=': return make_token(word + "=" + any_number());
            default: break;
        }
        const std::string number = any_number();
        switch (symbol) {
            case '%': return make_token(number + "%");
            case '+': return make_token(number + "+" + any_number());
            case '^': return make_token(number + "^" + std::string(1, static_cast<char>('2' + below(8))));
            default: return make_token(one + number);  // # $ ~
        }
    }

    token key_token(char key) {
        if (key == ' ') return word_token(short_, true);
        if (is_lower(key)) return word_token(containing_[static_cast<unsigned char>(key)], true);
        if (is_upper(key)) {
            const auto& initials = initials_[static_cast<unsigned char>(to_lower(key))];
            const bool whole = initials.size() < fewest_initials;
            token t =
                word_token(whole ? containing_[static_cast<unsigned char>(to_lower(key))] : initials, true);
            for (std::size_t i = 0; i < t.text.size() && (whole || i == 0); ++i)
                t.text[i] = to_upper(t.text[i]);
            return t;
        }
        if (is_digit(key)) return make_token(number_with(key));
        return symbol_token(key);
    }

    // The key for the next word of a weak line: in turn, and every other
    // word the key furthest below its wanted share, if one is.
    token weak_token() {
        std::size_t first = rotation_++ % keys_.size();
        if (++turn_ % 2 == 0) {
            --rotation_;  // this turn goes to the key furthest behind
            double lowest = 1;
            for (std::size_t n = 0; n < keys_.size(); ++n) {
                const std::size_t i = (first + n) % keys_.size();
                if (reached(i) < lowest) {
                    lowest = reached(i);
                    first = i;
                }
            }
        }
        for (std::size_t n = 0; n < keys_.size(); ++n) {
            token t = key_token(keys_[(first + n) % keys_.size()]);
            if (!t.text.empty() && fresh(t)) return t;
        }
        return {};
    }

    // The commonest words, those that help the keys short of their share
    // the likelier: a key as common as e needs it to reach twice its share.
    token common_token() { return word_token(space_weak_ ? short_ : common_, true); }

    void take(const token& t, bool first_in_line) {
        for (const char c : t.text) ++counts_[static_cast<unsigned char>(c)];
        total_ += t.text.size();
        if (!first_in_line) {
            ++counts_[static_cast<unsigned char>(' ')];
            ++total_;
        }
        ++uses_[t.text];
        for (const std::string& word : t.words) {
            recent_.push_back(word);
            if (recent_.size() > no_repeat_words) recent_.pop_front();
        }
    }

    std::string line(bool weak) {
        const std::size_t target = shortest_line + below(longest_line - shortest_line + 1);
        std::string made;
        for (;;) {
            token t = weak ? weak_token() : common_token();
            if (t.text.empty()) t = common_token();
            if (t.text.empty()) break;
            if (!made.empty() && made.size() + 1 + t.text.size() > target) break;
            take(t, made.empty());
            made += (made.empty() ? "" : " ") + t.text;
        }
        return made;
    }

    const word_table& table_;
    std::string keys_;
    std::mt19937_64 rng_;
    std::vector<double> share_;
    bool space_weak_ = false;
    std::vector<std::size_t> containing_[128];
    std::vector<std::size_t> initials_[128];
    std::vector<std::size_t> contractions_, common_, short_, plain_;
    std::size_t counts_[128] = {};
    std::size_t total_ = 0;
    std::size_t turn_ = 0;
    std::size_t rotation_ = 0;
    std::deque<std::string> recent_;
    std::map<std::string, int> uses_;
};

std::string key_name(char key) { return key == ' ' ? "Space" : std::string(1, key); }

std::string keys_named(const std::string& keys) {
    std::string named;
    for (const char key : keys) named += (named.empty() ? "" : " ") + key_name(key);
    return named;
}

// keys as one shell word: in single quotes, a quote inside written '\''.
std::string shell_quoted(const std::string& keys) {
    std::string quoted = "'";
    for (const char c : keys) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A comment line: printable ASCII only, and never so long that the loader
// would cut it and read the rest as a practice line.
std::string comment(const std::string& text) {
    std::string line = "; ";
    for (const char c : text) line += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (line.size() > 78) line.resize(78);
    while (line.back() == ' ') line.pop_back();
    return line;
}

std::string date_of(const std::string& when) {
    return when.substr(0, std::min<std::size_t>(10, when.size()));
}

std::vector<std::string> heading(const lesson_request& request) {
    std::vector<std::string> lines;
    const key_ranking* from = request.from;
    lines.push_back(comment(request.name + " - practice of " + (from ? "your weakest keys: " : "the keys ") +
                            keys_named(request.keys)));
    if (from != nullptr) {
        std::string games =
            "weakest in your last " + std::to_string(from->games) + (from->games == 1 ? " game" : " games");
        if (!from->file.empty()) games += " of " + upper_name(from->file);
        const std::string first = date_of(from->first_when), last = date_of(from->last_when);
        games += first == last ? " (" + first + ")" : " (" + first + " to " + last + ")";
        lines.push_back(comment(games + ", by errors"));
        lines.push_back(comment("in 100 presses, then by time a key:"));
        for (const key_record& record : from->keys) {
            if (request.keys.find(record.key) == std::string::npos) continue;
            char figures[96];
            if (record.timed > 0) {
                std::snprintf(figures, sizeof figures, "  %s: %.1f (%d of %d wrong), %.0f ms a key",
                              key_name(record.key).c_str(), record.errors_per_100(), record.wrong,
                              record.presses, record.mean_ms);
            } else {
                std::snprintf(figures, sizeof figures, "  %s: %.1f (%d of %d wrong), no time known",
                              key_name(record.key).c_str(), record.errors_per_100(), record.wrong,
                              record.presses);
            }
            lines.push_back(comment(figures));
        }
    }
    lines.push_back(comment("Every second line has words with those keys, the others common words:"));
    lines.push_back(comment("words ranked by their counts in dasher-data's English training text"));
    lines.push_back(comment("(GPL-2+). To make the same lines again:"));
    std::string again =
        "driftkey-lesson --keys " + shell_quoted(request.keys) + " --seed " + std::to_string(request.seed);
    if (request.lines != default_lesson_lines) again += " --lines " + std::to_string(request.lines);
    lines.push_back(comment("  " + again));
    return lines;
}

}  // namespace

key_ranking rank_weak_keys(const std::vector<history_entry>& entries, const games_choice& choice) {
    key_ranking ranking;
    ranking.file = choice.file;
    struct sums {
        long long presses = 0, wrong = 0, timed = 0;
        double ms = 0;
    };
    std::map<char, sums> by_key;
    for (auto it = entries.rbegin(); it != entries.rend() && ranking.games < choice.last; ++it) {
        if (!choice.file.empty() && !same_dos_name(it->file, choice.file)) continue;
        if (ranking.games == 0) ranking.last_when = it->when;
        ranking.first_when = it->when;
        ++ranking.games;
        for (const auto& [name, key] : it->keys) {
            if (name.size() != 1 || name[0] < 0x20 || name[0] >= 0x7F) continue;
            sums& s = by_key[name[0]];
            s.presses += key.presses;
            s.wrong += key.wrong;
            if (key.timed > 0) {
                s.timed += key.timed;
                s.ms += key.mean_ms * key.timed;
            }
        }
    }
    for (const auto& [key, s] : by_key) {
        if (s.presses < least_presses) continue;
        key_record record;
        record.key = key;
        record.presses = static_cast<int>(s.presses);
        record.wrong = static_cast<int>(s.wrong);
        record.timed = static_cast<int>(s.timed);
        record.mean_ms = s.timed > 0 ? s.ms / static_cast<double>(s.timed) : 0;
        ranking.keys.push_back(record);
    }
    std::stable_sort(ranking.keys.begin(), ranking.keys.end(), [](const key_record& a, const key_record& b) {
        const long long left = static_cast<long long>(a.wrong) * b.presses;
        const long long right = static_cast<long long>(b.wrong) * a.presses;
        if (left != right) return left > right;
        if ((a.timed > 0) != (b.timed > 0)) return a.timed > 0;
        return a.mean_ms > b.mean_ms;
    });
    return ranking;
}

std::string lesson_keys_problem(const std::string& keys) {
    if (keys.empty()) return "no key to drill";
    if (keys.size() > most_lesson_keys)
        return "at most " + std::to_string(most_lesson_keys) + " keys can be drilled at once";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto c = static_cast<unsigned char>(keys[i]);
        if (c < 0x20 || c >= 0x7F) return "only printable ASCII keys and Space can be drilled";
        if (keys.find(keys[i]) != i) return "the key " + key_name(keys[i]) + " is given twice";
    }
    return {};
}

double ordinary_share(const word_table& words, char key) {
    double total = 0;
    for (int c = 0x20; c < 0x7F; ++c) total += words.char_counts[c];
    const auto c = static_cast<unsigned char>(key);
    return total == 0 || c >= 128 ? 0 : words.char_counts[c] / total;
}

std::string make_lesson(const lesson_request& request, const word_table& words) {
    assert(lesson_keys_problem(request.keys).empty());
    const int count = std::clamp(request.lines, 2, most_lesson_lines);
    std::string text;
    for (const std::string& line : heading(request)) text += line + "\n";
    lesson_maker maker(request, words);
    for (const std::string& line : maker.lines(count)) text += line + "\n";
    return text;
}

}  // namespace progress
