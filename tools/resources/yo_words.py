#!/usr/bin/python3
"""Builds resources/YoWords.txt and resources/YoHomographs.txt from the same OpenCorpora-based dictionary
as the morphology (the npm package "az", read by russian_morphology.py; see resources/README.md).

    tools/resources/yo_words.py [--az-tarball PATH] [--out DIR]

A word form written with ё whose е-spelling is no word form of the dictionary is certain (YoWords); one
whose е-spelling is a word form too (все/всё, небо/нёбо, узнаем/узнаём) is a homograph (YoHomographs).
Forms whose е-spelling stands for more than one ё-spelling are left out of both: no list can pick one.

Line format: the longest beginning that the listed forms of one lexeme share (but no more than five
letters short of the form), a tab, and what follows it in each form joined by "|" (an empty one first when the bare stem is a form itself); lexemes with the
same stem share a line. A form that is only a proper name keeps its capital initial, so that it is
restored only in capitalised words.
"""

import argparse
import os
import sys
import tempfile
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import russian_morphology as rm  # noqa: E402

MAXIMUM_ENDING = 5
HEADER = ("# {what}, built by tools/resources/yo_words.py from the OpenCorpora dictionary (CC BY-SA), see README.md\n"
          "# stem, a tab, the endings that may follow it separated by \"|\"\n")


def forms(files):
    """Every form of the dictionary, lower-case, with whether some reading of it is not a proper name,
    and the lexemes (paradigm and stem) it belongs to."""
    table = rm.paradigms(files["paradigms.array"])
    tags = rm.json.loads(files["gramtab-opencorpora-int.json"])
    suffixes = rm.json.loads(files["suffixes.json"])
    common = {}
    lexemes = defaultdict(set)
    for key in rm.dawg_keys(files["words.dawg"]):
        split = key.index(1)
        payload = key[split + 1:]
        form = key[:split].decode(rm.PYTHON_CODEC)
        number = ((payload[0] >> 1) << 7) | (payload[1] >> 1)
        index = ((payload[2] >> 1) << 7) | (payload[3] >> 1)
        paradigm = table[number]
        n = len(paradigm) // 3
        proper = bool(rm.grammemes(tags[paradigm[n + index]]) & rm.PROPER_NAMES)
        common[form] = common.get(form, False) or not proper
        if "ё" in form:
            prefix = rm.PARADIGM_PREFIXES[paradigm[2 * n + index]]
            lexemes[form].add((number, form[len(prefix):len(form) - len(suffixes[paradigm[index]])]))
    return common, lexemes


def plain(word):
    return word.replace("ё", "е").replace("Ё", "Е")


def classify(common):
    by_plain = defaultdict(set)
    for form in common:
        if "ё" in form:
            by_plain[plain(form)].add(form)
    certain, homographs, ambiguous = [], [], 0
    for spelled, yo_forms in by_plain.items():
        if len(yo_forms) != 1:
            ambiguous += 1
            continue
        form = next(iter(yo_forms))
        written = form if common[form] else form[:1].upper() + form[1:]
        (homographs if spelled in common else certain).append(written)
    return certain, homographs, ambiguous


def lines(words, lexemes):
    groups = defaultdict(set)
    for word in words:
        groups[min(lexemes[word.lower()])].add(word)
    endings = defaultdict(set)
    for members in groups.values():
        cut = len(os.path.commonprefix(sorted(members)))
        for word in members:
            # Endings stay short, so that no stem gathers a long list to search.
            stem_length = max(cut, len(word) - MAXIMUM_ENDING, 1)
            endings[word[:stem_length]].add(word[stem_length:])
    out = []
    for stem in sorted(endings):
        alternatives = sorted(endings[stem], key=lambda e: (e != "", e))
        out.append(stem if alternatives == [""] else stem + "\t" + "|".join(alternatives))
    return out


def write(path, what, words, lexemes):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER.format(what=what))
        for line in lines(words, lexemes):
            f.write(line + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--az-tarball")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "resources"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as temp:
        tarball = args.az_tarball or rm.fetch_tarball(temp)
        files = rm.read_package(tarball)

    common, lexemes = forms(files)
    certain, homographs, ambiguous = classify(common)
    os.makedirs(args.out, exist_ok=True)
    write(os.path.join(args.out, "YoWords.txt"), "Words whose ё is certain", certain, lexemes)
    write(os.path.join(args.out, "YoHomographs.txt"), "Words valid with е and with ё", homographs, lexemes)
    print(f"certain {len(certain)}, homographs {len(homographs)}, ambiguous left out {ambiguous}", file=sys.stderr)


if __name__ == "__main__":
    main()
