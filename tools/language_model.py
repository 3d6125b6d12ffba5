#!/usr/bin/python3
"""Converts a published GPT-2-architecture checkpoint into Tekstush's language-model folder and its zip archive.

Input: a checkpoint folder in the common layout (config.json, vocab.json, merges.txt and model.safetensors, or
pytorch_model.bin when PyTorch is installed), for example the published Russian GPT-3-small.
Output, in the output folder:
  LanguageModel/                    the model folder the program loads
    RuGPT3Small.mlmodelc/config.json        the network's sizes (n_layer, n_head, n_embd, ...)
    RuGPT3Small.mlmodelc/model.safetensors  the weights in half precision, names without "transformer.",
                                            plus word_continues (U8, one per id: the token continues a word)
    vocab.json, merges.txt, revision.txt
  LanguageModel.zip                 the archive of that folder's contents (files at the top level)
  LanguageModelArchive.json         its manifest, to ship as a resource

Usage: tools/language_model.py CHECKPOINT OUTPUT --revision REV --url URL
Needs numpy (python3-numpy); PyTorch only for a pytorch_model.bin checkpoint. Not used by the build or tests.
"""

import argparse
import hashlib
import json
import os
import shutil
import struct
import sys
import unicodedata
import zipfile

import numpy as np

DTYPES = {"F16": np.float16, "F32": np.float32, "BF16": None, "U8": np.uint8}
LAYER_PARTS = ["ln_1.weight", "ln_1.bias", "attn.c_attn.weight", "attn.c_attn.bias", "attn.c_proj.weight",
               "attn.c_proj.bias", "ln_2.weight", "ln_2.bias", "mlp.c_fc.weight", "mlp.c_fc.bias",
               "mlp.c_proj.weight", "mlp.c_proj.bias"]


def read_safetensors(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + length])
    base = 8 + length
    tensors = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        begin, end = entry["data_offsets"]
        raw = data[base + begin:base + end]
        if entry["dtype"] == "BF16":
            values = np.frombuffer(raw, dtype=np.uint16).astype(np.uint32) << 16
            array = values.view(np.float32)
        else:
            array = np.frombuffer(raw, dtype=DTYPES[entry["dtype"]])
        tensors[name] = array.reshape(entry["shape"])
    return tensors


def read_checkpoint(folder):
    path = os.path.join(folder, "model.safetensors")
    if os.path.exists(path):
        return read_safetensors(path)
    import torch  # only for the older checkpoint format
    state = torch.load(os.path.join(folder, "pytorch_model.bin"), map_location="cpu")
    return {name: tensor.float().numpy() for name, tensor in state.items()}


def write_safetensors(path, tensors):
    header, chunks, offset = {}, [], 0
    for name, array in tensors.items():
        raw = np.ascontiguousarray(array).tobytes()
        dtype = {np.dtype(np.float16): "F16", np.dtype(np.float32): "F32", np.dtype(np.uint8): "U8"}[array.dtype]
        header[name] = {"dtype": dtype, "shape": list(array.shape), "data_offsets": [offset, offset + len(raw)]}
        chunks.append(raw)
        offset += len(raw)
    text = json.dumps(header).encode()
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for chunk in chunks:
            f.write(chunk)


def byte_decoder():
    # The byte-level alphabet: printable bytes stand for themselves, the others for code points from 256 on.
    printable = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    codes, extra = printable[:], 0
    for b in range(256):
        if b not in printable:
            printable.append(b)
            codes.append(256 + extra)
            extra += 1
    return {chr(c): b for b, c in zip(printable, codes)}


def word_continues(vocab, size):
    """1 for a token that continues the word before it: it begins with a letter, or with the inner bytes of a
    character (a multi-byte letter split across tokens)."""
    decoder = byte_decoder()
    flags = np.zeros(size, dtype=np.uint8)
    for text, token in vocab.items():
        if token >= size or not text or any(ch not in decoder for ch in text):
            continue
        raw = bytes(decoder[ch] for ch in text)
        if 0x80 <= raw[0] < 0xC0:
            flags[token] = 1
            continue
        decoded = raw.decode("utf-8", errors="replace")
        if decoded[0] != "\ufffd":
            flags[token] = 1 if unicodedata.category(decoded[0]).startswith("L") else 0
        else:
            flags[token] = 1 if raw[0] >= 0xC0 else 0  # the start of a non-ASCII character, mostly letters here
    return flags


def convert(checkpoint, output, revision, url):
    with open(os.path.join(checkpoint, "config.json")) as f:
        source = json.load(f)
    config = {key: source[key] for key in ["n_layer", "n_head", "n_embd", "n_positions", "vocab_size"]}
    config["n_inner"] = source.get("n_inner") or 4 * source["n_embd"]
    config["layer_norm_epsilon"] = source.get("layer_norm_epsilon", 1e-5)
    config["activation_function"] = source.get("activation_function", "gelu_new")
    config["next_count"] = 32
    weights = {name[len("transformer."):] if name.startswith("transformer.") else name: array
               for name, array in read_checkpoint(checkpoint).items()}
    for name in ["wte", "wpe"]:
        if name + ".weight" in weights:
            weights[name] = weights.pop(name + ".weight")
    names = ["wte", "wpe", "ln_f.weight", "ln_f.bias"]
    names += [f"h.{l}.{part}" for l in range(config["n_layer"]) for part in LAYER_PARTS]
    missing = [name for name in names if name not in weights]
    if missing:
        sys.exit(f"the checkpoint lacks {missing[:5]}")
    out = {name: weights[name].astype(np.float16) for name in names}
    if "lm_head.weight" in weights and not np.array_equal(weights["lm_head.weight"], weights["wte"]):
        out["lm_head.weight"] = weights["lm_head.weight"].astype(np.float16)
    with open(os.path.join(checkpoint, "vocab.json"), encoding="utf-8") as f:
        vocab = json.load(f)
    out["word_continues"] = word_continues(vocab, config["vocab_size"])

    folder = os.path.join(output, "LanguageModel")
    compiled = os.path.join(folder, "RuGPT3Small.mlmodelc")
    os.makedirs(compiled, exist_ok=True)
    with open(os.path.join(compiled, "config.json"), "w") as f:
        json.dump(config, f, indent=2)
    write_safetensors(os.path.join(compiled, "model.safetensors"), out)
    for name in ["vocab.json", "merges.txt"]:
        shutil.copyfile(os.path.join(checkpoint, name), os.path.join(folder, name))
    with open(os.path.join(folder, "revision.txt"), "w") as f:
        f.write(revision + "\n")

    archive = os.path.join(output, "LanguageModel.zip")
    unpacked = 0
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.join(root, name)
                z.write(path, os.path.relpath(path, folder))
                unpacked += os.path.getsize(path)
    digest = hashlib.sha256()
    with open(archive, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    manifest = {"url": url, "size": os.path.getsize(archive), "unpackedSize": unpacked,
                "sha256": digest.hexdigest(), "revision": revision}
    with open(os.path.join(output, "LanguageModelArchive.json"), "w") as f:
        json.dump(manifest, f, indent=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("checkpoint")
    parser.add_argument("output")
    parser.add_argument("--revision", required=True)
    parser.add_argument("--url", required=True)
    args = parser.parse_args()
    convert(args.checkpoint, args.output, args.revision, args.url)


if __name__ == "__main__":
    main()
