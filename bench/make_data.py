#!/usr/bin/env python3
"""Benchmark data generator: a tree of ~2000 files (~1 GiB, 60% text-like, 40% random bytes) and a
replacement set of small files for the pack-merge benchmark. Deterministic for a given seed."""
import argparse
import os
import random
import sys

WORDS = (
    "the of and to in is was for on that with as by at from his her they which this be are or "
    "had not but have were one all their an been has more when who will would there what about "
    "item quest monster skill level guild castle sword shield potion mana health damage armor "
    "weapon dungeon village merchant gold silver reward player enemy attack defense spell map "
    "npc drop rate texture model sound effect index table value name id type class region zone"
).split()


def text_pool(rng, size):
    """Prose-like text with numbers and markup, so it compresses about as well as game text."""
    parts = []
    length = 0
    while length < size:
        line_words = rng.choices(WORDS, k=rng.randint(4, 16))
        if rng.random() < 0.3:
            line_words.append(str(rng.randint(0, 99999)))
        if rng.random() < 0.2:
            line = '<entry id="%d" name="%s">%s</entry>\n' % (
                rng.randint(0, 65535), rng.choice(WORDS), " ".join(line_words))
        else:
            line = " ".join(line_words).capitalize() + ".\n"
        parts.append(line)
        length += len(line)
    return "".join(parts).encode("ascii")


def text_bytes(rng, pool, size):
    """Random slices of the pool: repetitive within a deflate window, varied across the file."""
    out = bytearray()
    while len(out) < size:
        take = min(size - len(out), rng.randint(2048, 65536))
        start = rng.randrange(0, len(pool) - take)
        out += pool[start:start + take]
    return bytes(out)


def file_sizes(rng, count, total):
    """Log-uniform sizes from 1 KiB to 4 MiB, scaled so they add up to the total."""
    raw = [2 ** rng.uniform(10, 22) for _ in range(count)]
    scale = total / sum(raw)
    return [max(1, int(s * scale)) for s in raw]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out", help="output folder (gets data/ and replace/)")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--total-mib", type=int, default=1024)
    parser.add_argument("--replace", type=int, default=500, help="files in the replacement set")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    pool = text_pool(rng, 8 << 20)
    total = args.total_mib << 20
    sizes = file_sizes(rng, args.files, total)
    # 60% of the bytes are text-like: pick text files until their sizes reach that share.
    order = list(range(args.files))
    rng.shuffle(order)
    is_text = [False] * args.files
    text_bytes_total = 0
    for i in order:
        if text_bytes_total >= total * 0.6:
            break
        is_text[i] = True
        text_bytes_total += sizes[i]

    names = []
    for i, size in enumerate(sizes):
        folder = "dir%02d/sub%d" % (i % 40, (i // 40) % 3)
        name = "%s/%s_%04d.%s" % (folder, rng.choice(WORDS), i, "txt" if is_text[i] else "bin")
        names.append(name)
        data = text_bytes(rng, pool, size) if is_text[i] else rng.randbytes(size)
        write(os.path.join(args.out, "data", name), data)

    # Replacement set: existing names (some in other letter case), new small contents.
    for k, i in enumerate(sorted(rng.sample(range(args.files), args.replace))):
        name = names[i].upper() if k % 10 == 0 else names[i]
        size = rng.randint(1024, 32768)
        data = text_bytes(rng, pool, size) if k % 5 else rng.randbytes(size)
        write(os.path.join(args.out, "replace", name), data)

    print("wrote %d files (%.1f MiB, %.0f%% text) and %d replacements into %s" % (
        args.files, sum(sizes) / 2 ** 20, 100.0 * text_bytes_total / sum(sizes), args.replace,
        args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
