#!/usr/bin/env python3
"""Writes the demo game's trees for revisions 1200 to 1203 below DEMO (used by demo.sh).

DEMO/games/R holds the game's files at revision R (a few hundred, in nested folders, some with
UTF-8 names); DEMO/packsrc/R/data and DEMO/packsrc/R/sound hold what its two packs
(release/data.pkq, release/sound.pkq) are made of. Each revision starts as a copy of the one
before: 1201 changes files and brings a large movie, 1202 changes, adds and removes pack entries
and removes a file, 1203 adds a region of maps and pack scripts. The same bytes every time.
"""
import os
import random
import shutil
import sys

WORDS = ("stone river quest sword castle map level north ember shadow guild forge "
         "harbor spire lantern rune tide valley crown").split()


def main(demo):
    rng = random.Random(1200)

    def text(words):
        lines = [" ".join(rng.choice(WORDS) for _ in range(12)) for _ in range(max(1, words // 12))]
        return ("\n".join(lines) + "\n").encode()

    def noise(low, high):
        return rng.randbytes(rng.randint(low, high))

    def write(root, path, data):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)

    def copy(src, dst):
        shutil.copytree(src, dst, copy_function=shutil.copy2)

    game = lambda r: os.path.join(demo, "games", str(r))
    packs = lambda r: os.path.join(demo, "packsrc", str(r))

    # ---- 1200
    g, p = game(1200), packs(1200)
    write(g, "release/readme.txt", b"Tesmarel 1.0\n")
    for region in range(1, 9):
        for number in range(1, 16):
            write(g, f"data/maps/region{region:02}/map{number:02}.txt", text(200))
    for number in range(60):
        write(g, f"data/textures/tex{number:03}.bin", noise(500, 6000))
    for number in range(40):
        write(g, f"data/sounds/sfx{number:03}.wav", noise(300, 4000))
    for number in range(30):
        write(g, f"data/scripts/quest{number:03}.lua", text(80))
    for language, name in (("한국어", "문자열.txt"), ("français", "chaînes.txt"), ("日本語", "文字列.txt")):
        write(g, f"data/localization/{language}/{name}", text(120))
    for number in range(40):
        write(p, f"data/script/event{number:03}.lua", text(150))
    for number in range(20):
        write(p, f"data/texture/wall{number:02}.dds", noise(2000, 12000))
    for number in range(10):
        write(p, f"sound/bgm/theme{number:02}.ogg", noise(20000, 60000))
    for number in range(20):
        write(p, f"sound/sfx/hit{number:02}.wav", noise(500, 3000))

    # ---- 1201: changed maps and readme, new textures, a movie larger than a volume or two
    g, p = game(1201), packs(1201)
    copy(game(1200), g)
    copy(packs(1200), p)
    write(g, "release/readme.txt", b"Tesmarel 1.1: the intro movie\n")
    for region in range(1, 9):
        for number in rng.sample(range(1, 16), 3):
            write(g, f"data/maps/region{region:02}/map{number:02}.txt", text(220))
    for number in range(60, 75):
        write(g, f"data/textures/tex{number:03}.bin", noise(500, 6000))
    write(g, "data/movies/intro.bik", noise(700000, 700000))

    # ---- 1202: the packs change (merged into the installed ones), a script goes
    g, p = game(1202), packs(1202)
    copy(game(1201), g)
    copy(packs(1201), p)
    write(g, "release/readme.txt", b"Tesmarel 1.2: new events\n")
    for number in (3, 8, 15, 16, 23, 31):
        write(p, f"data/script/event{number:03}.lua", text(170))
    for number in range(40, 44):
        write(p, f"data/script/event{number:03}.lua", text(150))
    os.remove(os.path.join(p, "data/script/event039.lua"))
    for number in (2, 7):
        write(p, f"sound/bgm/theme{number:02}.ogg", noise(20000, 60000))
    os.remove(os.path.join(g, "data/scripts/quest007.lua"))
    for number in (1, 5, 9, 13, 17):
        write(g, f"data/scripts/quest{number:03}.lua", text(90))

    # ---- 1203 (prepared): a new region and more scripts
    g, p = game(1203), packs(1203)
    copy(game(1202), g)
    copy(packs(1202), p)
    write(g, "release/readme.txt", b"Tesmarel 1.3: the ninth region\n")
    for number in range(1, 16):
        write(g, f"data/maps/region09/map{number:02}.txt", text(200))
    for number in range(44, 50):
        write(p, f"data/script/event{number:03}.lua", text(150))


if __name__ == "__main__":
    main(sys.argv[1])
