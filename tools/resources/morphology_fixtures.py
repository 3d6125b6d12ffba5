#!/usr/bin/python3
"""Writes the small automata and dictionaries the Morphology tests read, into tests/fixtures/Morphology/."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cfsa2  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "Morphology")


def cp1251(texts):
    return sorted({t.encode("cp1251") for t in texts})


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        # Two sequences, one a prefix of the other.
        "a-ab.dict": cfsa2.build([b"a", b"ab"]),
        # Every node starts with the count of sequences below it.
        "numbers.dict": cfsa2.build([b"ab", b"ac", b"b", b"ba"], with_numbers=True),
        # A version byte the reader does not know.
        "bad-header.dict": b"\\fsa\xc5\x00\x00\x01\x00\xc0\x00",
        # A dictionary with a case of each lemma and tag encoding.
        "small.dict": cfsa2.build(cp1251([
            "кот+A+NN:Masc:Sin:Nom",
            "кота+B+NN:Masc:Sin:R",
            "кота+B+NN:Masc:Sin:V",
            "коты+B+NN:Masc:PL:Nom",
            "котик",                          # an accepted form without readings
            "люди+@человек+NN:Masc:PL:Nom",   # the whole form replaced
            "шли+Zидти+VB:Past:PL",           # a cut longer than the form
            "нет+A",                          # no tag at all
            "да+A+",                          # a separator and nothing after it
            "оно+@+PNN:Neut:Sin:Nom",         # no lemma
            "ёж+A+NN:Masc:Sin:Nom",
        ])),
        "small.info": (
            "# a small dictionary for tests\n"
            "fsa.dict.separator=+\n"
            "fsa.dict.encoding = windows-1251\n"
            "fsa.dict.encoder: suffix\n"
        ).encode("utf-8"),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
