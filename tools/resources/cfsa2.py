"""Builds a minimal acyclic automaton over byte sequences and writes it in the CFSA2 layout
(version byte 0xC6) that Core/Morphology/MorfologikFSA reads.

    data = cfsa2.build(sorted_unique_sequences, with_numbers=False)

Arcs carry the "final" mark (a sequence ends with that arc's label); a destination address of 0 marks a
terminal arc; the node at offset 0 is a dummy node whose one arc leads to the root.
"""

MAGIC = b"\\fsa"
VERSION = 0xC6
FLAG_NUMBERS = 0x0100

ARC_NEXT = 0x80
ARC_LAST = 0x40
ARC_FINAL = 0x20
MAX_LABEL_INDEX = 31


def _vint(value, width=0):
    """Little-endian 7-bit groups; padded with empty continuation groups up to `width` bytes."""
    out = bytearray()
    while True:
        group = value & 0x7F
        value >>= 7
        if value or len(out) + 1 < width:
            out.append(group | 0x80)
        else:
            out.append(group)
            return bytes(out)


def _vlen(value):
    n = 1
    while value >= 0x80:
        value >>= 7
        n += 1
    return n


class _Minimizer:
    """Daciuk's incremental construction over sorted input: each finished node is replaced by an equal
    registered one, so the result is minimal."""

    def __init__(self):
        self.register = {}
        self.nodes = [()]  # node 0: the terminal (no arcs)

    def freeze(self, arcs):
        if not arcs:
            return 0
        signature = tuple(arcs)
        node = self.register.get(signature)
        if node is None:
            node = len(self.nodes)
            self.nodes.append(signature)
            self.register[signature] = node
        return node


def _minimal_automaton(sequences):
    m = _Minimizer()
    # path[d] = arcs of the unfinished node at depth d, each arc [label, final, target]
    path = [[]]
    previous = b""
    for seq in sequences:
        if not seq:
            raise ValueError("empty sequence")
        if seq <= previous:
            raise ValueError("sequences must be sorted and unique")
        common = 0
        limit = min(len(seq), len(previous))
        while common < limit and seq[common] == previous[common]:
            common += 1
        for depth in range(len(previous), common, -1):
            node = path.pop()
            path[depth - 1][-1][2] = m.freeze([(a[0], a[1], a[2]) for a in node])
        for depth in range(common, len(seq)):
            path[depth].append([seq[depth], False, 0])
            path.append([])
        path[len(seq) - 1][-1][1] = True
        previous = seq
    for depth in range(len(previous), 0, -1):
        node = path.pop()
        path[depth - 1][-1][2] = m.freeze([(a[0], a[1], a[2]) for a in node])
    root = m.freeze([(a[0], a[1], a[2]) for a in path[0]])
    return m.nodes, root


def _placement(nodes, root):
    """Order of nodes in the file: after each node comes one of its unplaced children, so that arcs to it
    need no address."""
    placed = bytearray(len(nodes))
    order = []
    stack = [root]
    while stack:
        node = stack.pop()
        while node and not placed[node]:
            placed[node] = 1
            order.append(node)
            children = [t for (_, _, t) in nodes[node] if t and not placed[t]]
            if not children:
                break
            node = children[-1]
            stack.extend(reversed(children[:-1]))
    return order


def build(sequences, with_numbers=False):
    nodes, root = _minimal_automaton(sequences)
    if root == 0:
        raise ValueError("no sequences")
    order = _placement(nodes, root)

    counts = [0] * len(nodes)
    if with_numbers:
        # Counts in dependency order: a post-order walk.
        done = bytearray(len(nodes))
        for start in order:
            stack = [(start, False)]
            while stack:
                node, expanded = stack.pop()
                if done[node] or node == 0:
                    continue
                if expanded:
                    counts[node] = sum((1 if f else 0) + counts[t] for (_, f, t) in nodes[node])
                    done[node] = 1
                else:
                    stack.append((node, True))
                    stack.extend((t, False) for (_, _, t) in nodes[node] if t and not done[t])

    frequency = {}
    for node in order:
        for (label, _, _) in nodes[node]:
            frequency[label] = frequency.get(label, 0) + 1
    common = sorted(frequency, key=lambda b: (-frequency[b], b))[:MAX_LABEL_INDEX]
    label_index = {label: i + 1 for i, label in enumerate(common)}
    table = bytes([0] + common)

    next_of = {}
    for i, node in enumerate(order):
        next_of[node] = order[i + 1] if i + 1 < len(order) else -1

    # Address widths only grow, so the layout settles; shorter addresses are padded.
    widths = {node: [1] * len(nodes[node]) for node in order}
    # The dummy node: its count, then one arc (flags and an explicit label) to the root placed right after it.
    dummy_size = (_vlen(counts[root]) if with_numbers else 0) + 2
    while True:
        offsets = {}
        position = dummy_size
        for node in order:
            offsets[node] = position
            size = _vlen(counts[node]) if with_numbers else 0
            nxt = next_of[node]
            for (label, _, target), width in zip(nodes[node], widths[node]):
                size += 1 if label in label_index else 2
                if target == 0 or target != nxt:
                    size += width
            position += size
        changed = False
        for node in order:
            w = widths[node]
            for k, (_, _, target) in enumerate(nodes[node]):
                if target:
                    need = _vlen(offsets[target])
                    if need > w[k]:
                        w[k] = need
                        changed = True
        if not changed:
            break

    out = bytearray()
    out += MAGIC
    out.append(VERSION)
    flags = FLAG_NUMBERS if with_numbers else 0
    out += bytes([flags >> 8, flags & 0xFF])
    out.append(len(table))
    out += table
    arcs = bytearray()
    if with_numbers:
        # The dummy node carries a count as well.
        arcs += _vint(counts[root])
    arcs += bytes([ARC_NEXT | ARC_LAST, 0])
    for node in order:
        if with_numbers:
            arcs += _vint(counts[node])
        nxt = next_of[node]
        last = len(nodes[node]) - 1
        for k, ((label, final, target), width) in enumerate(zip(nodes[node], widths[node])):
            flag = (ARC_LAST if k == last else 0) | (ARC_FINAL if final else 0)
            index = label_index.get(label, 0)
            next_arc = target != 0 and target == nxt
            arcs.append(flag | (ARC_NEXT if next_arc else 0) | index)
            if index == 0:
                arcs.append(label)
            if not next_arc:
                arcs += _vint(offsets[target] if target else 0, width)
    assert len(arcs) == position, (len(arcs), position)
    return bytes(out + arcs)

