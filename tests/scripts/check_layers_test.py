#!/usr/bin/env python3
"""Tests of scripts/check_layers.py: small source trees, each with the violations it must report."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
SCRIPT = os.path.join(SCRIPTS, "check_layers.py")
sys.path.insert(0, SCRIPTS)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from check_layers import RULES  # the fixture trees keep the rules where the script expects them


def includes(*headers):
    return "".join(f"#include {header}\n" for header in headers)


# Each case: a name, the tree (path -> text), and the violations as {"file:line": words the
# line must hold}. An empty dict means the tree is clean.
CASES = [
    ("every_allowed_edge_and_header_is_clean", {
        "app/main.cpp": includes('"ui/dlg.h"', '"ui/front/gtk/win.h"', '"update/run.h"',
                                 f'"{RULES}/list.h"', '"files/walk.h"', '"net/http.h"',
                                 '"archive/zip.h"', '"settings/config.h"', '"xml/node.h"',
                                 '"platform/clock.h"', "<vector>", "<cstdio>"),
        "ui/dlg.h": includes('"ui/front/gtk/win.h"', '"update/run.h"', '"settings/config.h"'),
        "ui/front/gtk/win.h": includes("<gtk/gtk.h>", "<webkit2/webkit2.h>", "<unistd.h>",
                                       '"ui/front/console/screen.h"', '"settings/config.h"'),
        "ui/front/console/screen.h": includes("<termios.h>", "<sys/ioctl.h>", '"xml/node.h"'),
        "update/run.h": includes(f'"{RULES}/list.h"', '"files/walk.h"', '"net/http.h"',
                                 '"archive/zip.h"', '"signing/key.h"', '"platform/clock.h"'),
        f"{RULES}/list.h": includes('"platform/clock.h"', "<string_view>"),
        "files/walk.h": includes('"settings/config.h"', '"xml/node.h"'),
        "net/http.h": includes("<curl/curl.h>", '"platform/clock.h"'),
        "archive/zip.h": includes("<zlib.h>", '"pack_password.h"', '"settings/config.h"'),
        "settings/config.h": includes('"xml/node.h"', '"platform/clock.h"'),
        "xml/node.h": includes("<string>", "<cstring>"),
        "platform/clock.h": includes("<time.h>", "<fcntl.h>", "<dlfcn.h>", "<glib.h>"),
        "tools/publish.cpp": includes(f'"{RULES}/list.h"', '"archive/zip.h"',
                                      '"net/http.h"', '"signing/key.h"', '"tools/other.h"',
                                      "<map>"),
        "tools/other.h": "",
        "signing/key.h": includes("<sodium.h>", f'"{RULES}/list.h"', '"platform/clock.h"'),
    }, {}),
    ("signing_reaches_only_the_rules_and_the_platform", {
        "signing/key.cpp": includes('"settings/config.h"', '"archive/zip.h"', '"net/http.h"',
                                    '"xml/node.h"', '"update/run.h"'),
        "archive/zip.cpp": includes('"signing/key.h"'),
        "settings/config.cpp": includes('"signing/key.h"'),
        "settings/config.h": "", "archive/zip.h": "", "net/http.h": "", "xml/node.h": "",
        "update/run.h": "", "signing/key.h": "",
    }, {"signing/key.cpp:1": "settings/ is a layer it does not use",
        "signing/key.cpp:2": "archive/ is a sibling layer",
        "signing/key.cpp:3": "net/ is a sibling layer",
        "signing/key.cpp:4": "xml/ is a layer it does not use",
        "signing/key.cpp:5": "update/ is a layer above",
        "archive/zip.cpp:1": "signing/ is a sibling layer",
        "settings/config.cpp:1": "signing/ is a layer above"}),
    ("a_layer_above_is_refused", {
        "update/run.cpp": includes('"ui/dlg.h"', '"app/app.h"'),
        "ui/dlg.h": "", "app/app.h": "",
    }, {"update/run.cpp:1": "ui/ is a layer above", "update/run.cpp:2": "app/ is a layer above"}),
    ("siblings_are_refused", {
        "files/walk.cpp": includes('"net/http.h"', '"archive/zip.h"'),
        "xml/node.cpp": includes('"platform/clock.h"'),
        "net/http.h": "", "archive/zip.h": "", "platform/clock.h": "",
    }, {"files/walk.cpp:1": "net/ is a sibling layer",
        "files/walk.cpp:2": "archive/ is a sibling layer",
        "xml/node.cpp:1": "platform/ is a sibling layer"}),
    ("a_lower_layer_outside_the_edges_is_refused", {
        "ui/front/headless/events.cpp": includes('"update/run.h"', '"net/http.h"'),
        f"{RULES}/list.cpp": includes('"settings/config.h"', '"xml/node.h"'),
        "update/run.h": "", "net/http.h": "", "settings/config.h": "", "xml/node.h": "",
    }, {"ui/front/headless/events.cpp:1": "update/ is a layer it does not use",
        "ui/front/headless/events.cpp:2": "net/ is a layer it does not use",
        f"{RULES}/list.cpp:1": "may include platform/)",
        f"{RULES}/list.cpp:2": "xml/ is a layer it does not use"}),
    ("a_front_end_may_not_reach_the_dialog", {
        "ui/front/gtk/win.cpp": includes('"ui/worker.h"', '"ui/front/skin.h"'),
        "ui/worker.h": "", "ui/front/skin.h": "",
    }, {"ui/front/gtk/win.cpp:1": "ui/ is a layer above"}),
    ("patchtool_uses_neither_start_up_nor_dialog_nor_the_run", {
        "tools/publish.cpp": includes('"app/app.h"', '"ui/launch.h"', '"update/run.h"',
                                      f'"{RULES}/list.h"'),
        "update/patch.cpp": includes('"tools/lists.h"'),
        "app/app.h": "", "ui/launch.h": "", "update/run.h": "", f"{RULES}/list.h": "",
        "tools/lists.h": "",
    }, {"tools/publish.cpp:1": "app/ is a layer patchtool does not use",
        "tools/publish.cpp:2": "ui/ is a layer patchtool does not use",
        "tools/publish.cpp:3": "update/ is a layer patchtool does not use",
        "update/patch.cpp:1": "tools/ is patchtool's own code"}),
    ("system_and_toolkit_headers_stay_in_platform_and_the_front_ends", {
        "archive/zip.cpp": includes("<unistd.h>", "<sys/stat.h>", "<cstdio>"),
        "update/run.cpp": includes("<gtk/gtk.h>", "<pthread.h>"),
        "xml/node.cpp": includes("<string.h>"),
        "tools/fetch.cpp": includes("<signal.h>", "<csignal>"),
    }, {"archive/zip.cpp:1": "<unistd.h>: a system header",
        "archive/zip.cpp:2": "<sys/stat.h>: a system header",
        "update/run.cpp:1": "<gtk/gtk.h>: a window toolkit header",
        "update/run.cpp:2": "only platform/ and ui/front/ may include it",
        "xml/node.cpp:1": "<string.h>: a system header",
        "tools/fetch.cpp:1": "<signal.h>: a system header"}),
    ("third_party_libraries_stay_in_their_layer", {
        "net/http.cpp": includes("<zlib.h>"),
        "archive/zip.cpp": includes("<curl/curl.h>"),
        "app/main.cpp": includes("<curl/easy.h>"),
        "platform/gz.cpp": includes("<zlib.h>"),
        "tools/sign.cpp": includes("<sodium.h>", "<sodium/crypto_sign.h>", "<openssl/evp.h>"),
    }, {"tools/sign.cpp:1": "libsodium belongs to signing/ only",
        "tools/sign.cpp:2": "libsodium belongs to signing/ only",
        "tools/sign.cpp:3": "libcrypto belongs to signing/ only",
        "net/http.cpp:1": "zlib belongs to archive/ only",
        "archive/zip.cpp:1": "libcurl belongs to net/ only",
        "app/main.cpp:1": "libcurl belongs to net/ only",
        "platform/gz.cpp:1": "zlib belongs to archive/ only"}),
    ("unknown_headers_are_refused", {
        "platform/io.cpp": includes("<boost/asio.hpp>", '"ui/gone.h"', "<stdio>"),
        "update/run.cpp": includes('"pack_password.h"'),
    }, {"platform/io.cpp:1": "<boost/asio.hpp>: not a known header",
        "platform/io.cpp:2": '"ui/gone.h": not a known header',
        "platform/io.cpp:3": "<stdio>: not a known header",
        "update/run.cpp:1": "the generated pack password belongs to archive/ only"}),
    ("relative_includes_are_judged_by_the_file_they_reach", {
        "update/run.cpp": includes('"run_state.h"', '"../ui/dlg.h"'),
        "update/run_state.h": "",
        "ui/dlg.h": "",
    }, {"update/run.cpp:2": "ui/ is a layer above"}),
    ("tests_benchmarks_and_build_folders_are_not_checked", {
        "tests/ui/dlg_test.cpp": includes('"app/app.h"', "<gtest/gtest.h>", "<unistd.h>"),
        "bench/main.cpp": includes("<unistd.h>"),
        "build-release/generated/x.h": includes("<unistd.h>"),
        "out/CMakeCache.txt": "",
        "out/gen/y.h": includes("<unistd.h>"),
        "app/app.h": "",
    }, {}),
    ("a_file_outside_every_layer_is_reported", {
        "gadgets/widget.cpp": includes("<vector>"),
    }, {"gadgets/widget.cpp:1": "the file is in no layer"}),
    ("line_numbers_count_every_line_and_spaced_directives", {
        "xml/node.cpp": "// XML nodes.\n\n#include <vector>\n  #  include <unistd.h>\n"
                        "// #include <fcntl.h>\n#include \"platform/clock.h\"\n",
        "platform/clock.h": "",
    }, {"xml/node.cpp:4": "<unistd.h>", "xml/node.cpp:6": "platform/ is a sibling layer"}),
]


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                          check=False)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, tree, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in tree.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                        file.write(text)
                result = run_check(root)
                lines = result.stdout.splitlines()
                reported = {":".join(line.split(":")[:2]): line for line in lines}
                self.assertEqual(len(reported), len(lines), result.stdout)
                self.assertEqual(sorted(reported), sorted(expected), result.stdout)
                for where, words in expected.items():
                    self.assertIn(words, reported[where])
                self.assertEqual(result.returncode, 1 if expected else 0, result.stderr)

    def test_a_missing_root_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_check(os.path.join(root, "absent"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("is not a folder", result.stderr)


if __name__ == "__main__":
    unittest.main()
