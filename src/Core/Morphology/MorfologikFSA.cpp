/*
 * Checks the header of a CFSA2 automaton, then walks its arcs by byte offset. The make overloads
 * all end in parse, which records where the arc data starts and finds the root node. Lookups go
 * from node to arc to destination: match follows a given byte string, while Sequences lists what
 * can follow a node. Offsets count from the start of the arc data, and 0 stands for no arc or no
 * node throughout.
 */
#include "Core/Morphology/MorfologikFSA.h"

#include <fmt/format.h>

#include <algorithm>

namespace tekstush {
namespace {

constexpr std::uint8_t magic[4] = {0x5C, 0x66, 0x73, 0x61};  // "\fsa"
constexpr std::uint8_t version = 0xC6;
// A header with any of these bits set is refused, which leaves 0x030F as the bits that may appear.
constexpr std::uint16_t rejectedFlags = 0xFCF0;

// An arc opens with one byte holding three flags and a label index. For example, 0xC3 is arcNext,
// arcLast and label index 3, with no address stored.
constexpr std::uint8_t arcNext = 0x80;
constexpr std::uint8_t arcLast = 0x40;
constexpr std::uint8_t arcFinal = 0x20;
constexpr std::uint8_t labelIndexMask = 0x1F;

}  // namespace

std::string MorfologikFSA::Failure::description() const {
    switch (kind) {
        case Kind::unsupportedVersion:
            return fmt::format("unsupportedVersion({})", value);
        case Kind::unknownFlags:
            return fmt::format("unknownFlags({})", value);
        case Kind::notAutomaton:
            return "notAutomaton";
        case Kind::truncated:
            return "truncated";
    }
    return {};
}

std::expected<MorfologikFSA, MorfologikFSA::Failure> MorfologikFSA::make(std::span<const std::uint8_t> data) {
    return make(std::vector<std::uint8_t>(data.begin(), data.end()));
}

std::expected<MorfologikFSA, MorfologikFSA::Failure> MorfologikFSA::make(std::vector<std::uint8_t>&& data) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
    // The span is taken before the pointer is moved away. The vector stays at its heap address, so
    // the span remains valid for as long as the owner lives.
    const std::span<const std::uint8_t> bytes(*owned);
    return parse(bytes, std::move(owned));
}

std::expected<MorfologikFSA, MorfologikFSA::Failure> MorfologikFSA::make(std::span<const std::uint8_t> data,
                                                                         std::shared_ptr<const void> owner) {
    return parse(data, std::move(owner));
}

std::expected<MorfologikFSA, MorfologikFSA::Failure> MorfologikFSA::parse(std::span<const std::uint8_t> data,
                                                                          std::shared_ptr<const void> owner) {
    if (data.size() < 8 || !std::equal(std::begin(magic), std::end(magic), data.begin()))
        return std::unexpected(Failure{Failure::Kind::notAutomaton});
    if (data[4] != version) return std::unexpected(Failure{Failure::Kind::unsupportedVersion, data[4]});
    const auto flags = static_cast<std::uint16_t>(data[5] << 8 | data[6]);
    if (flags & rejectedFlags) return std::unexpected(Failure{Failure::Kind::unknownFlags, flags});
    const std::size_t labelCount = data[7];
    // At least one byte of arc data must follow the labels: with 3 labels the file needs 12 bytes
    // or more.
    if (8 + labelCount >= data.size()) return std::unexpected(Failure{Failure::Kind::truncated});

    MorfologikFSA fsa;
    fsa.labels_.assign(data.begin() + 8, data.begin() + static_cast<std::ptrdiff_t>(8 + labelCount));
    fsa.arcsBegin_ = 8 + labelCount;
    fsa.arcsSize_ = data.size() - fsa.arcsBegin_;
    fsa.data_ = data;
    fsa.owner_ = std::move(owner);
    fsa.hasNumbers_ = (flags & flagNumbers) != 0;
    // The first arc at offset 0 only leads to the root, which is why 0 is free to mean nothing.
    // This must come last, since firstArc and destination read hasNumbers_, arcsSize_ and data_.
    fsa.rootNode_ = fsa.destination(fsa.firstArc(0));
    return fsa;
}

// Seven bits per byte, lowest group first, with the high bit marking continuation: 0xAC 0x02 gives
// 0x2C + (2 << 7) = 300. Bits past 64 are dropped, because a shift that wide is undefined.
std::uint64_t MorfologikFSA::readVInt(std::size_t at) const {
    std::uint64_t value = 0;
    for (unsigned shift = 0; at < arcsSize_; shift += 7, ++at) {
        const std::uint8_t b = arcsData()[at];
        if (shift < 64) value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return value;
}

// The result may lie past the arc data, so callers compare it with arcsSize_ before reading.
std::size_t MorfologikFSA::skipVInt(std::size_t at) const {
    while (at < arcsSize_ && (arcsData()[at] & 0x80)) ++at;
    return at + 1;
}

std::size_t MorfologikFSA::firstArc(std::size_t node) const {
    return hasNumbers_ ? skipVInt(node) : node;
}

std::optional<std::uint8_t> MorfologikFSA::label(std::size_t arc) const {
    if (arc >= arcsSize_) return std::nullopt;
    const std::size_t index = arcsData()[arc] & labelIndexMask;
    // Index 0 means the label is stored in the byte after the flags, so entry 0 of labels_ is not
    // reached here.
    if (index == 0) {
        if (arc + 1 >= arcsSize_) return std::nullopt;
        return arcsData()[arc + 1];
    }
    if (index >= labels_.size()) return std::nullopt;
    return labels_[index];
}

bool MorfologikFSA::isFinal(std::size_t arc) const {
    return byteAt(arc) & arcFinal;
}
bool MorfologikFSA::isLast(std::size_t arc) const {
    return byteAt(arc) & arcLast;
}

// Steps over the flags byte, an inline label if there is one, and the address unless arcNext is
// set. The result is greater than arc, which lets the loops over siblings end even on malformed
// data.
std::size_t MorfologikFSA::skipArc(std::size_t arc) const {
    const std::uint8_t flags = byteAt(arc);
    std::size_t at = arc + 1;
    if ((flags & labelIndexMask) == 0) ++at;
    if (!(flags & arcNext)) at = skipVInt(at);
    return at;
}

std::size_t MorfologikFSA::arc(std::size_t node, std::uint8_t wanted) const {
    std::size_t at = firstArc(node);
    if (at == 0) return 0;
    while (at < arcsSize_) {
        // An arc without a readable label compares unequal to every byte, so the scan passes over
        // it.
        if (label(at) == wanted) return at;
        if (isLast(at)) return 0;
        at = skipArc(at);
    }
    return 0;
}

std::size_t MorfologikFSA::destination(std::size_t arc) const {
    if (arc >= arcsSize_) return 0;
    const std::uint8_t flags = arcsData()[arc];
    if (!(flags & arcNext)) {
        std::size_t at = arc + 1;
        if ((flags & labelIndexMask) == 0) ++at;
        if (at >= arcsSize_) return 0;
        const std::uint64_t address = readVInt(at);
        return address < arcsSize_ ? static_cast<std::size_t>(address) : 0;
    }
    // With arcNext the target node lies right after the last arc of this node, so the siblings are
    // skipped first. If arc 40 is 0x83 and arc 41 is 0x43 with a one-byte address, the target is
    // 43.
    std::size_t at = arc;
    while (at < arcsSize_) {
        const bool last = isLast(at);
        at = skipArc(at);
        if (last) return at < arcsSize_ ? at : 0;
    }
    return 0;
}

MorfologikFSA::Match MorfologikFSA::match(std::span<const std::uint8_t> bytes, std::size_t node) const {
    if (node == 0) return {MatchKind::noMatch};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t found = arc(node, bytes[i]);
        if (found == 0) return {i == 0 ? MatchKind::noMatch : MatchKind::partial};
        // A final arc on the last byte wins over any continuation, so the node below it is not
        // reported. If only "ab" is accepted, "a" gives node, "ab" exact, "ax" partial and "x"
        // noMatch.
        if (i + 1 == bytes.size() && isFinal(found)) return {MatchKind::exact};
        node = destination(found);
        if (node == 0) return {MatchKind::partial};
    }
    return {MatchKind::node, node};
}

MorfologikFSA::Sequences MorfologikFSA::sequences(std::size_t node, std::size_t budget) const {
    return Sequences(*this, node, budget);
}

// Keeps a pointer to the automaton, which must therefore outlive the walk and stay in place.
MorfologikFSA::Sequences::Sequences(const MorfologikFSA& fsa, std::size_t node, std::size_t budget)
    : fsa_(&fsa), budget_(budget) {
    if (node != 0) stack_.push_back(fsa.firstArc(node));
}

// Each stack level holds the next arc to try at that depth, with 0 for a finished node, and
// buffer_ holds the labels chosen so far. State persists between calls, so each call resumes where
// the last one stopped.
std::optional<std::vector<std::uint8_t>> MorfologikFSA::Sequences::next() {
    const MorfologikFSA& fsa = *fsa_;
    while (!stack_.empty()) {
        const std::size_t arc = stack_.back();
        if (arc == 0 || arc >= fsa.arcsSize_) {
            stack_.pop_back();
            continue;
        }
        const auto label = fsa.label(arc);
        if (!label || budget_ == 0) {  // a broken arc ends its node; an exhausted budget ends the walk
            if (!label)
                stack_.back() = 0;
            else
                stack_.clear();
            continue;
        }
        --budget_;
        // The sibling is saved before the child is pushed, so the walk returns to it once the
        // subtree is done.
        stack_.back() = fsa.isLast(arc) ? 0 : fsa.skipArc(arc);
        const std::size_t depth = stack_.size();
        if (buffer_.size() < depth) buffer_.push_back(0);
        buffer_[depth - 1] = *label;
        const std::size_t target = fsa.destination(arc);
        if (target != 0 && depth < maxDepth) stack_.push_back(fsa.firstArc(target));
        if (fsa.isFinal(arc)) {
            // Clamped so that the unsigned budget cannot wrap. The sequence is still returned when
            // the budget falls short, and the next call ends the walk.
            budget_ -= std::min(budget_, depth);
            return std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(depth));
        }
    }
    return std::nullopt;
}

}  // namespace tekstush
