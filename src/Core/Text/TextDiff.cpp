#include "Core/Text/TextDiff.h"

#include "Core/Foundation/Text.h"

#include <algorithm>

namespace tekstush::TextDiff {
namespace {

using Scalars = std::u32string;

Scalars scalarsOf(std::u16string_view s) {
    Scalars out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(codePointAt(s, i, &i));
    return out;
}

// Myers' shortest edit script in linear space: the middle snake splits each problem in two, and the halves
// are solved in turn from an explicit stack, so neither memory nor recursion grows with the number of edits.
// Its time grows with the length times the number of edits, so it has a budget of steps: once that is
// spent, each stretch still to be split is reported as replaced whole (a longer script, found in linear time).
class EditScript {
public:
    EditScript(const Scalars& a, const Scalars& b, std::size_t budget = stepBudget)
        : a_(a), b_(b), removed_(a.size()), inserted_(b.size()), budget_(budget) {}

    void run(std::size_t aLo, std::size_t aHi, std::size_t bLo, std::size_t bHi) {
        std::vector<Box> stack{{aLo, aHi, bLo, bHi}};
        while (!stack.empty()) {
            Box box = stack.back();
            stack.pop_back();
            while (box.aLo < box.aHi && box.bLo < box.bHi && a_[box.aLo] == b_[box.bLo]) ++box.aLo, ++box.bLo;
            while (box.aLo < box.aHi && box.bLo < box.bHi && a_[box.aHi - 1] == b_[box.bHi - 1]) --box.aHi, --box.bHi;
            if (box.aLo == box.aHi || box.bLo == box.bHi) {
                for (std::size_t i = box.aLo; i < box.aHi; ++i) removed_[i] = true;
                for (std::size_t j = box.bLo; j < box.bHi; ++j) inserted_[j] = true;
                continue;
            }
            const auto split = middle(box);
            if (!split || (split->first == box.aLo && split->second == box.bLo) ||
                (split->first == box.aHi && split->second == box.bHi)) {
                for (std::size_t i = box.aLo; i < box.aHi; ++i) removed_[i] = true;
                for (std::size_t j = box.bLo; j < box.bHi; ++j) inserted_[j] = true;
                continue;
            }
            stack.push_back({split->first, box.aHi, split->second, box.bHi});
            stack.push_back({box.aLo, split->first, box.bLo, split->second});
        }
    }

    // Some 0.1-0.2 s of work: plenty for ordinary corrections, and a text where every second character
    // changes still ends in time.
    static constexpr std::size_t stepBudget = 100'000'000;

    // Whether some stretch was reported whole for want of steps.
    bool isCut() const { return cut_; }

    const std::vector<bool>& removed() const { return removed_; }
    const std::vector<bool>& inserted() const { return inserted_; }

private:
    struct Box {
        std::size_t aLo, aHi, bLo, bHi;
    };

    // A point on a shortest path through the box, found where the forward and backward searches meet.
    std::optional<std::pair<std::size_t, std::size_t>> middle(const Box& box) {
        const auto n = static_cast<std::ptrdiff_t>(box.aHi - box.aLo);
        const auto m = static_cast<std::ptrdiff_t>(box.bHi - box.bLo);
        auto A = [&](std::ptrdiff_t i) { return a_[box.aLo + static_cast<std::size_t>(i)]; };
        auto B = [&](std::ptrdiff_t j) { return b_[box.bLo + static_cast<std::size_t>(j)]; };
        const std::ptrdiff_t maxD = (n + m + 1) / 2;
        const std::ptrdiff_t offset = maxD;
        const std::ptrdiff_t size = 2 * maxD + 2;
        std::vector<std::ptrdiff_t> v1(static_cast<std::size_t>(size), -1), v2(static_cast<std::size_t>(size), -1);
        v1[static_cast<std::size_t>(offset + 1)] = 0;
        v2[static_cast<std::size_t>(offset + 1)] = 0;
        const std::ptrdiff_t delta = n - m;
        const bool front = delta % 2 != 0;
        std::ptrdiff_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        auto at = [](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t i) -> std::ptrdiff_t& {
            return v[static_cast<std::size_t>(i)];
        };
        for (std::ptrdiff_t d = 0; d < maxD; ++d) {
            if (steps_ > budget_) {
                cut_ = true;
                return std::nullopt;
            }
            for (std::ptrdiff_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const std::ptrdiff_t k1off = offset + k1;
                std::ptrdiff_t x1 = (k1 == -d || (k1 != d && at(v1, k1off - 1) < at(v1, k1off + 1)))
                                        ? at(v1, k1off + 1)
                                        : at(v1, k1off - 1) + 1;
                std::ptrdiff_t y1 = x1 - k1;
                const std::ptrdiff_t x1start = x1;
                while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
                steps_ += static_cast<std::size_t>(x1 - x1start) + 1;
                at(v1, k1off) = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const std::ptrdiff_t k2off = offset + delta - k1;
                    if (k2off >= 0 && k2off < size && at(v2, k2off) != -1 && x1 >= n - at(v2, k2off))
                        return std::pair{box.aLo + static_cast<std::size_t>(x1),
                                         box.bLo + static_cast<std::size_t>(y1)};
                }
            }
            for (std::ptrdiff_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const std::ptrdiff_t k2off = offset + k2;
                std::ptrdiff_t x2 = (k2 == -d || (k2 != d && at(v2, k2off - 1) < at(v2, k2off + 1)))
                                        ? at(v2, k2off + 1)
                                        : at(v2, k2off - 1) + 1;
                std::ptrdiff_t y2 = x2 - k2;
                const std::ptrdiff_t x2start = x2;
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
                steps_ += static_cast<std::size_t>(x2 - x2start) + 1;
                at(v2, k2off) = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const std::ptrdiff_t k1off = offset + delta - k2;
                    if (k1off >= 0 && k1off < size && at(v1, k1off) != -1) {
                        const std::ptrdiff_t x1 = at(v1, k1off);
                        const std::ptrdiff_t y1 = offset + x1 - k1off;
                        if (x1 >= n - x2)
                            return std::pair{box.aLo + static_cast<std::size_t>(x1),
                                             box.bLo + static_cast<std::size_t>(y1)};
                    }
                }
            }
        }
        return std::nullopt;
    }

    const Scalars& a_;
    const Scalars& b_;
    std::vector<bool> removed_;
    std::vector<bool> inserted_;
    std::size_t budget_;
    std::size_t steps_ = 0;
    bool cut_ = false;
};

struct ScalarHunk {
    std::size_t oldStart, oldEnd, newStart, newEnd;
};

std::vector<std::size_t> utf16Offsets(const Scalars& s) {
    std::vector<std::size_t> offsets(s.size() + 1, 0);
    for (std::size_t i = 0; i < s.size(); ++i) offsets[i + 1] = offsets[i] + (s[i] > 0xFFFF ? 2 : 1);
    return offsets;
}

std::size_t lineCount(const Scalars& s, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(
        std::count(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to), U'\n'));
}

// The script of the changed stretch. Its cost grows with the square of the changes it spans, and a correction
// of a long text changes a little in most of its lines: when the whole stretch would cost more than a few
// milliseconds and both sides hold as many lines, each line is compared with its counterpart instead, which
// costs the square of each line's changes only. The lines' scripts together may pair a character otherwise
// than the whole one would when it is as short.
EditScript scriptOf(const Scalars& a, const Scalars& b, std::size_t start, std::size_t oldEnd, std::size_t newEnd) {
    constexpr std::size_t wholeBudget = 1'000'000;
    const std::size_t lines = lineCount(a, start, oldEnd);
    if (lines > 0 && lines == lineCount(b, start, newEnd)) {
        EditScript whole(a, b, wholeBudget);
        whole.run(start, oldEnd, start, newEnd);
        if (!whole.isCut()) return whole;
        EditScript byLine(a, b);
        for (std::size_t i = start, j = start;;) {
            const auto lineA =
                static_cast<std::size_t>(std::find(a.begin() + static_cast<std::ptrdiff_t>(i),
                                                   a.begin() + static_cast<std::ptrdiff_t>(oldEnd), U'\n') -
                                         a.begin());
            const auto lineB =
                static_cast<std::size_t>(std::find(b.begin() + static_cast<std::ptrdiff_t>(j),
                                                   b.begin() + static_cast<std::ptrdiff_t>(newEnd), U'\n') -
                                         b.begin());
            byLine.run(i, lineA, j, lineB);
            if (lineA == oldEnd) break;  // the last line: both sides hold as many
            i = lineA + 1;
            j = lineB + 1;
        }
        return byLine;
    }
    EditScript whole(a, b);
    whole.run(start, oldEnd, start, newEnd);
    return whole;
}

}  // namespace

std::vector<Hunk> hunks(std::u16string_view from, std::u16string_view to) {
    const Scalars a = scalarsOf(from);
    const Scalars b = scalarsOf(to);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const std::size_t oldEnd = a.size() - suffix;
    const std::size_t newEnd = b.size() - suffix;
    if (prefix == oldEnd && prefix == newEnd) return {};

    const EditScript script = scriptOf(a, b, prefix, oldEnd, newEnd);
    const auto& removed = script.removed();
    const auto& inserted = script.inserted();

    std::vector<ScalarHunk> found;
    std::size_t i = prefix, j = prefix;
    while (i < oldEnd || j < newEnd) {
        if (i < oldEnd && j < newEnd && !removed[i] && !inserted[j]) {
            ++i, ++j;
            continue;
        }
        ScalarHunk h{i, i, j, j};
        for (bool advanced = true; advanced;) {
            advanced = false;
            if (h.oldEnd < oldEnd && removed[h.oldEnd]) ++h.oldEnd, advanced = true;
            if (h.newEnd < newEnd && inserted[h.newEnd]) ++h.newEnd, advanced = true;
        }
        if (h.oldEnd == i && h.newEnd == j) break;  // an inconsistent script; never expected
        found.push_back(h);
        i = h.oldEnd;
        j = h.newEnd;
    }

    for (ScalarHunk& h : found) {
        if (h.oldStart != h.oldEnd && h.newStart != h.newEnd) continue;
        const bool reachesEnd = h.oldEnd >= a.size();
        if (h.oldStart == 0) {
            if (!reachesEnd) ++h.oldEnd, ++h.newEnd;
        } else if (a[h.oldStart - 1] == U'\n' && !reachesEnd) {
            ++h.oldEnd, ++h.newEnd;
        } else {
            --h.oldStart, --h.newStart;
        }
    }

    std::vector<ScalarHunk> merged;
    for (const ScalarHunk& h : found) {
        if (!merged.empty() && h.oldStart <= merged.back().oldEnd) {
            merged.back().oldEnd = std::max(merged.back().oldEnd, h.oldEnd);
            merged.back().newEnd = std::max(merged.back().newEnd, h.newEnd);
        } else {
            merged.push_back(h);
        }
    }

    const auto oldOffsets = utf16Offsets(a);
    const auto newOffsets = utf16Offsets(b);
    std::vector<Hunk> out;
    out.reserve(merged.size());
    for (const ScalarHunk& h : merged) {
        auto range = [](const std::vector<std::size_t>& offsets, std::size_t start, std::size_t end) {
            return TextRange{static_cast<std::ptrdiff_t>(offsets[start]),
                             static_cast<std::ptrdiff_t>(offsets[end] - offsets[start])};
        };
        out.push_back({range(oldOffsets, h.oldStart, h.oldEnd), range(newOffsets, h.newStart, h.newEnd)});
    }
    return out;
}

std::size_t editLength(std::u16string_view from, std::u16string_view to) {
    const Scalars a = scalarsOf(from);
    const Scalars b = scalarsOf(to);
    EditScript script(a, b);
    script.run(0, a.size(), 0, b.size());
    return static_cast<std::size_t>(std::count(script.removed().begin(), script.removed().end(), true) +
                                    std::count(script.inserted().begin(), script.inserted().end(), true));
}

}  // namespace tekstush::TextDiff
