#pragma once
// Reader of a finite-state automaton in the Morfologik CFSA2 layout (version byte 0xC6).
//
// Beyond the header the data is not trusted: every read is checked against the arc data, and an arc,
// address or label index that points outside it reads as "nothing there".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tekstush {

class MorfologikFSA {
public:
    struct Failure {
        enum class Kind { unsupportedVersion, unknownFlags, notAutomaton, truncated };
        Kind kind;
        std::uint16_t value = 0;  // the version byte or the whole flags value

        bool operator==(const Failure&) const = default;
        std::string description() const;
    };

    enum class MatchKind { node, exact, partial, noMatch };
    struct Match {
        MatchKind kind;
        std::size_t node = 0;  // only for MatchKind::node
        bool operator==(const Match&) const = default;
    };

    static constexpr std::uint16_t flagNumbers = 0x0100;

    // A copy of `data`.
    static std::expected<MorfologikFSA, Failure> make(std::span<const std::uint8_t> data);
    static std::expected<MorfologikFSA, Failure> make(std::vector<std::uint8_t>&& data);
    // `data` itself, which `owner` keeps alive (a mapped file): copies of the automaton share it.
    static std::expected<MorfologikFSA, Failure> make(std::span<const std::uint8_t> data,
                                                      std::shared_ptr<const void> owner);

    std::span<const std::uint8_t> arcs() const { return {arcsData(), arcsSize_}; }
    std::span<const std::uint8_t> labels() const { return labels_; }
    bool hasNumbers() const { return hasNumbers_; }
    std::size_t rootNode() const { return rootNode_; }

    Match match(std::span<const std::uint8_t> bytes, std::size_t node) const;
    // The arc of `node` labelled `label`, or 0.
    std::size_t arc(std::size_t node, std::uint8_t label) const;
    // The destination node of an arc; 0 for a terminal arc.
    std::size_t destination(std::size_t arc) const;
    // The first arc of a node: past its count when the automaton stores counts.
    std::size_t firstArc(std::size_t node) const;
    std::uint64_t readVInt(std::size_t at) const;
    std::size_t skipVInt(std::size_t at) const;
    bool isFinal(std::size_t arc) const;

    // Accepted sequences below a node, depth-first in stored arc order.
    class Sequences {
    public:
        // The next sequence, or nothing when all have been listed (or the walk ran past its limits).
        std::optional<std::vector<std::uint8_t>> next();

    private:
        friend class MorfologikFSA;
        Sequences(const MorfologikFSA& fsa, std::size_t node, std::size_t budget);

        const MorfologikFSA* fsa_;
        std::vector<std::size_t> stack_;
        std::vector<std::uint8_t> buffer_;
        std::size_t budget_;
    };
    // `budget` bounds the work: every arc visited and every byte of a returned sequence costs one, so that
    // a malformed (cyclic) automaton cannot run away.
    Sequences sequences(std::size_t node, std::size_t budget = SIZE_MAX) const;

    // Longest sequence Sequences lists; deeper paths only exist in malformed automata.
    static constexpr std::size_t maxDepth = 1024;

private:
    MorfologikFSA() = default;
    static std::expected<MorfologikFSA, Failure> parse(std::span<const std::uint8_t> data,
                                                       std::shared_ptr<const void> owner);

    // Bounds-checked views of the arc at `arc`; a position outside the data answers 0 / nothing.
    const std::uint8_t* arcsData() const { return data_.data() + arcsBegin_; }
    std::uint8_t byteAt(std::size_t at) const { return at < arcsSize_ ? arcsData()[at] : 0; }
    std::optional<std::uint8_t> label(std::size_t arc) const;
    std::size_t skipArc(std::size_t arc) const;
    bool isLast(std::size_t arc) const;

    std::span<const std::uint8_t> data_;  // the whole file; the arc data starts at arcsBegin_
    std::shared_ptr<const void> owner_;   // what holds `data_`
    std::size_t arcsBegin_ = 0;
    std::size_t arcsSize_ = 0;
    std::vector<std::uint8_t> labels_;
    bool hasNumbers_ = false;
    std::size_t rootNode_ = 0;
};

}  // namespace tekstush
