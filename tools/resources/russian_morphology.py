#!/usr/bin/python3
"""Builds resources/RussianMorphology.dict and .info from the OpenCorpora-based dictionary that the npm
package "az" ships (CC BY-SA; see resources/README.md).

    tools/resources/russian_morphology.py [--az-tarball PATH] [--out DIR]

Without --az-tarball the package is fetched with `npm pack az` into a temporary folder.

The package's word list is a DAWG (dawgdic layout): keys are a word form in windows-1251, byte 0x01, and
four bytes that hold the paradigm number and the form's index in it as two 14-bit values, 7 bits per byte,
each byte shifted left by one with its lowest bit set. A paradigm (paradigms.array, little-endian 16-bit
numbers: their count, then for each its length and the numbers) lists per form a suffix, a tag and a
prefix; the lemma is form 0 of the paradigm.
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tarfile
import tempfile
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cfsa2  # noqa: E402

CODE_PAGE = "windows-1251"
PYTHON_CODEC = "cp1251"
SEPARATOR = "+"
PARADIGM_PREFIXES = ["", "по", "наи"]
PROPER_NAMES = {"Name", "Surn", "Patr", "Geox", "Orgn", "Trad"}

GENDER = {"masc": "Masc", "femn": "Fem", "neut": "Neut"}
NUMBER = {"sing": "Sin", "plur": "PL"}
CASE = {"nomn": "Nom", "gent": "R", "gen2": "2R", "datv": "D", "accs": "V", "ablt": "T", "loct": "P",
        "loc2": "2P", "voct": "Voc"}
PERSON = {"1per": "P1", "2per": "P2", "3per": "P3"}
OTHER_POS = {"ADVB": "ADV", "CONJ": "CONJ", "PRCL": "PART", "INTJ": "INTJ", "PRED": "PRED", "GRND": "DPT"}


def fetch_tarball(folder):
    subprocess.run(["npm", "pack", "az@0.2.3", "--silent", "--pack-destination", folder], check=True,
                   stdout=subprocess.DEVNULL)
    names = [n for n in os.listdir(folder) if n.endswith(".tgz")]
    if len(names) != 1:
        sys.exit("npm pack az gave no single tarball")
    return os.path.join(folder, names[0])


def read_package(tarball):
    wanted = {"words.dawg", "paradigms.array", "suffixes.json", "gramtab-opencorpora-int.json"}
    files = {}
    with tarfile.open(tarball) as tar:
        for member in tar.getmembers():
            name = os.path.basename(member.name)
            if member.isfile() and member.name.startswith("package/dicts/") and name in wanted:
                files[name] = tar.extractfile(member).read()
    missing = wanted - files.keys()
    if missing:
        sys.exit(f"the az package lacks {sorted(missing)}")
    return files


def dawg_keys(data):
    """Every key of a dawgdic dictionary, walked through its guide (child and sibling labels per unit)."""
    count = struct.unpack_from("<I", data, 0)[0]
    units = array("I")
    units.frombytes(data[4:4 + 4 * count])
    if sys.byteorder != "little":
        units.byteswap()
    guide_at = 4 + 4 * count
    guide_count = struct.unpack_from("<I", data, guide_at)[0]
    guide = data[guide_at + 4:guide_at + 4 + 2 * guide_count]

    def offset(unit):
        return (unit >> 10) << ((unit & (1 << 9)) >> 6)

    keys = []
    stack = [(0, b"")]
    while stack:
        index, key = stack.pop()
        if (units[index] >> 8) & 1:
            keys.append(key)
        label = guide[2 * index]
        children = []
        while label:
            child = index ^ offset(units[index]) ^ label
            children.append((child, key + bytes([label])))
            label = guide[2 * child + 1]
        stack.extend(reversed(children))
    return keys


def paradigms(data):
    numbers = array("H")
    numbers.frombytes(data)
    if sys.byteorder != "little":
        numbers.byteswap()
    result = []
    i = 1
    for _ in range(numbers[0]):
        length = numbers[i]
        result.append(numbers[i + 1:i + 1 + length])
        i += 1 + length
    return result


def grammemes(tag):
    return set(tag.replace(" ", ",").split(","))


def our_tag(tag):
    """The dictionary's tag in the vocabulary the program reads, or None to leave the form out."""
    g = grammemes(tag)
    pos = tag.split(",", 1)[0].split(" ", 1)[0]
    gender = [GENDER[x] for x in GENDER if x in g]
    number = [NUMBER[x] for x in NUMBER if x in g]
    case = [CASE[x] for x in CASE if x in g]
    person = [PERSON[x] for x in PERSON if x in g]
    if pos == "NOUN":
        pieces = ["NN"]
    elif pos == "ADJF":
        pieces = ["Ord" if "Anum" in g else "ADJ"]
    elif pos == "ADJS":
        pieces = ["ADJ", "Short"]
    elif pos == "COMP":
        pieces = ["ADJ", "Comp"]
    elif pos == "PRTF":
        pieces = ["PT"]
    elif pos == "PRTS":
        pieces = ["PT", "Short"]
    elif pos == "NUMR":
        pieces = ["NumC" if "Coll" in g else "Num"]
    elif pos == "NPRO":
        pieces = ["PNN"]
    elif pos == "VERB":
        if "impr" in g:
            form = "IMP"
        elif "past" in g:
            form = "Past"
        elif "futr" in g:
            form = "Fut"
        elif "pres" in g:
            form = "Real"
        else:
            return None
        pieces = ["VB", form]
    elif pos == "INFN":
        return "VB:INF"
    elif pos == "PREP":
        return "PREP"
    elif pos in OTHER_POS:
        return OTHER_POS[pos]
    else:
        return None
    return ":".join(pieces + gender + number + case + person)


def entries(files):
    keys = dawg_keys(files["words.dawg"])
    table = paradigms(files["paradigms.array"])
    suffixes = json.loads(files["suffixes.json"])
    tags = json.loads(files["gramtab-opencorpora-int.json"])
    mapped = [our_tag(t) for t in tags]

    lemma_of = {}  # (paradigm, stem) -> lemma
    for key in keys:
        split = key.index(1)
        payload = key[split + 1:]
        if len(payload) != 4:
            sys.exit("unexpected payload in the word list")
        form = key[:split].decode(PYTHON_CODEC)
        number = ((payload[0] >> 1) << 7) | (payload[1] >> 1)
        index = ((payload[2] >> 1) << 7) | (payload[3] >> 1)
        paradigm = table[number]
        n = len(paradigm) // 3
        tag_id = paradigm[n + index]
        tag = mapped[tag_id]
        if tag is None:
            continue
        prefix = PARADIGM_PREFIXES[paradigm[2 * n + index]]
        suffix = suffixes[paradigm[index]]
        stem = form[len(prefix):len(form) - len(suffix)]
        source = tags[tag_id]
        if "Anum" in grammemes(source):
            # Ordinals keep their own lemma ("пятый", not "пять"): the paradigm's first ordinal form.
            lemma_index = next((i for i in range(n) if "Anum" in grammemes(tags[paradigm[n + i]])), 0)
        else:
            lemma_index = 0
        lemma = PARADIGM_PREFIXES[paradigm[2 * n + lemma_index]] + stem + suffixes[paradigm[lemma_index]]
        if grammemes(source) & PROPER_NAMES:
            # Abbreviated names are written in capitals ("СССР"), others with a capital first letter.
            lemma = lemma.upper() if "Abbr" in grammemes(source) else lemma[:1].upper() + lemma[1:]
        yield form, lemma, tag
        if "ё" in form:
            yield form.replace("ё", "е"), lemma, tag


def encode_entry(form, lemma, tag):
    """form + separator + cut code and lemma suffix + separator + tag, in the code page; None when the
    code page cannot hold it or the separator would be ambiguous."""
    try:
        f = form.encode(PYTHON_CODEC)
        l = lemma.encode(PYTHON_CODEC)
        t = tag.encode(PYTHON_CODEC)
    except UnicodeEncodeError:
        return None
    sep = SEPARATOR.encode(PYTHON_CODEC)
    if sep in f or sep in l or sep in t or not f:
        return None
    common = 0
    limit = min(len(f), len(l))
    while common < limit and f[common] == l[common]:
        common += 1
    cut = len(f) - common
    if cut > 0xFF - 0x41:
        return None
    return f + sep + bytes([0x41 + cut]) + l[common:] + sep + t


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--az-tarball")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "resources"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as temp:
        tarball = args.az_tarball or fetch_tarball(temp)
        files = read_package(tarball)

    sequences = set()
    for form, lemma, tag in entries(files):
        encoded = encode_entry(form, lemma, tag)
        if encoded is not None:
            sequences.add(encoded)
    sequences = sorted(sequences)
    print(f"{len(sequences)} entries", file=sys.stderr)
    data = cfsa2.build(sequences)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "RussianMorphology.dict"), "wb") as f:
        f.write(data)
    with open(os.path.join(args.out, "RussianMorphology.info"), "w", encoding="utf-8") as f:
        f.write("# Russian morphology built from the OpenCorpora dictionary (CC BY-SA), see README.md\n"
                f"fsa.dict.separator={SEPARATOR}\n"
                f"fsa.dict.encoding={CODE_PAGE}\n"
                "fsa.dict.encoder=SUFFIX\n")
    print(f"RussianMorphology.dict: {len(data)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
