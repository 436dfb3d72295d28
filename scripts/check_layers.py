#!/usr/bin/env python3
"""Checks every #include of the program's own code against the layer order.

Usage: check_layers.py [ROOT]   (ROOT defaults to the source tree holding this script)

Prints one line per violation, "file:line: what is included and why it is not allowed", and
exits 1 when there is any, 0 when there is none. The rules are the tables below: a new layer, a
new edge or a new third-party header is a deliberate change to them.
"""

import os
import re
import sys

# ---------------------------------------------------------------------------------------------
# The rules
# ---------------------------------------------------------------------------------------------

# The folder of the pure patch-file and list rules that the update run, the settings and
# patchtool share.
RULES = "rules"

# Layers, top to bottom, by folder. A file belongs to the layer of the longest folder that holds
# it, so ui/front/gtk/x.cpp is in ui/front. Layers on the same row are siblings. tools/
# (patchtool) stands beside the stack, not in it.
LAYER_ROWS = [
    ["app"],
    ["ui"],
    ["ui/front"],
    ["update"],
    ["files", "net", "archive", "signing"],
    ["settings"],
    [RULES],
    ["xml", "platform"],
]
TOOLS = "tools"

# What each layer may include besides itself.
ALLOWED = {
    "app": ["ui", "ui/front", "update", RULES, "files", "net", "archive", "settings",
            "xml", "platform"],
    "ui": ["ui/front", "update", RULES, "files", "net", "archive", "settings", "xml",
           "platform"],
    "ui/front": ["settings", "xml", "platform"],
    "update": [RULES, "files", "net", "archive", "signing", "settings", "xml", "platform"],
    "files": ["settings", RULES, "xml", "platform"],
    "net": ["settings", RULES, "xml", "platform"],
    "archive": ["settings", RULES, "xml", "platform"],
    "signing": [RULES, "platform"],
    "settings": [RULES, "xml", "platform"],
    RULES: ["platform"],
    "xml": [],
    "platform": [],
    TOOLS: [RULES, "files", "net", "archive", "signing", "settings", "xml", "platform"],
}

# Top-level folders that are not checked: the tests and the benchmarks. Build folders are skipped
# too: any folder named build* at the top, and any holding a CMake cache. A source file anywhere
# else must lie in a layer.
UNCHECKED_TOP = {"tests", "bench"}
BUILD_FOLDER_PREFIX = "build"
BUILD_FOLDER_MARK = "CMakeCache.txt"
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hh", ".inc", ".ipp")

# The C++ standard library, with its C compatibility headers (<cstdio>, ...): allowed everywhere.
STANDARD_HEADERS = set("""
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution expected filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
    map memory memory_resource mutex new numbers numeric optional ostream print queue random
    ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
    spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view
    syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
    unordered_set utility valarray variant vector version
""".split())

# The operating system's headers (the C library's own <x.h> headers, POSIX, Linux) and the
# window toolkit's: only these layers talk to the system directly.
SYSTEM_LAYERS = ["platform", "ui/front"]
SYSTEM_HEADERS = set("""
    aio.h alloca.h assert.h complex.h cpio.h ctype.h dirent.h dlfcn.h elf.h endian.h err.h
    errno.h error.h execinfo.h fcntl.h features.h fenv.h float.h fnmatch.h ftw.h getopt.h glob.h
    grp.h iconv.h inttypes.h langinfo.h libgen.h limits.h link.h locale.h malloc.h math.h
    mntent.h monetary.h mqueue.h netdb.h nl_types.h paths.h poll.h pthread.h pty.h pwd.h regex.h
    sched.h search.h semaphore.h setjmp.h signal.h spawn.h stdarg.h stdbool.h stddef.h stdint.h
    stdio.h stdlib.h string.h strings.h syslog.h tar.h termios.h time.h uchar.h ucontext.h
    unistd.h utime.h utmp.h utmpx.h wchar.h wctype.h wordexp.h
    arpa/inet.h net/if.h netinet/in.h netinet/tcp.h
""".split())
SYSTEM_HEADER_FOLDERS = ("sys/", "linux/", "asm/", "bits/")
TOOLKIT_HEADERS = {"glib.h", "glib-object.h", "gio/gio.h", "cairo.h"}
TOOLKIT_HEADER_FOLDERS = ("gtk/", "gdk/", "gdk-pixbuf/", "glib/", "gio/", "gobject/", "pango/",
                          "webkit2/", "JavaScriptCore/", "jsc/", "libsoup/")

# Third-party libraries, each in its own layer only: (header or folder/, library, layer).
THIRD_PARTY = [
    ("zlib.h", "zlib", "archive"),
    ("isa-l/", "ISA-L", "archive"),
    ("libdeflate.h", "libdeflate", "archive"),
    ("curl/", "libcurl", "net"),
    ("sodium.h", "libsodium", "signing"),
    ("sodium/", "libsodium", "signing"),
    ("openssl/", "libcrypto", "signing"),
]

# Headers the build generates (they live in the build folder): (header, what, layers).
GENERATED = [
    ("pack_password.h", "the generated pack password", ["archive"]),
]

# ---------------------------------------------------------------------------------------------
# The check
# ---------------------------------------------------------------------------------------------

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ALL_LAYERS = [layer for row in LAYER_ROWS for layer in row] + [TOOLS]
RANK = {layer: index for index, row in enumerate(LAYER_ROWS) for layer in row}


def layer_of(path):
    """The layer of a path relative to the root ("ui/front/gtk/x.h" -> "ui/front"), or None."""
    best = None
    for layer in ALL_LAYERS:
        if path.startswith(layer + "/") and (best is None or len(layer) > len(best)):
            best = layer
    return best


def folder(layer):
    return layer + "/"


def folders(layers):
    """Folders in words: "a/", "a/ and b/", "a/, b/ and c/"."""
    names = [folder(layer) for layer in layers]
    if not names:
        return "nothing but itself"
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def matches(header, pattern):
    return header.startswith(pattern) if pattern.endswith("/") else header == pattern


def edge_problem(layer, target):
    """Why `layer` may not include a header of `target`, or None when it may."""
    if target == layer or target in ALLOWED[layer]:
        return None
    if target == TOOLS:
        relation = "patchtool's own code"
    elif layer == TOOLS:
        relation = "a layer patchtool does not use"
    elif RANK[target] < RANK[layer]:
        relation = "a layer above"
    elif RANK[target] == RANK[layer]:
        relation = "a sibling layer"
    else:
        relation = "a layer it does not use"
    return (f"{folder(target)} is {relation} ({folder(layer)} may include "
            f"{folders(ALLOWED[layer])})")


def system_problem(layer, header):
    """Why `layer` may not include the non-project header `header`, or None when it may."""
    if header in STANDARD_HEADERS:
        return None
    for pattern, library, home in THIRD_PARTY:
        if matches(header, pattern):
            return None if layer == home else f"{library} belongs to {folder(home)} only"
    is_system = header in SYSTEM_HEADERS or header.startswith(SYSTEM_HEADER_FOLDERS)
    is_toolkit = header in TOOLKIT_HEADERS or header.startswith(TOOLKIT_HEADER_FOLDERS)
    if is_system or is_toolkit:
        if layer in SYSTEM_LAYERS:
            return None
        kind = "a system header" if is_system else "a window toolkit header"
        return f"{kind}; only {folders(SYSTEM_LAYERS)} may include it"
    return "not a known header (a new dependency goes into the rules of scripts/check_layers.py)"


def resolve(root, source, header):
    """The project path (relative to root) a quoted include names, or None for other headers."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), header))
    for candidate in (beside, os.path.normpath(header)):
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def include_problem(root, source, layer, bracket, header):
    """Why the file `source` of `layer` may not include `header`, or None when it may."""
    target_path = resolve(root, source, header)
    if target_path is not None:
        target = layer_of(target_path)
        if target is None:
            return f"{target_path} is in no layer"
        return edge_problem(layer, target)
    if bracket == '"':
        for name, what, layers in GENERATED:
            if header == name:
                return None if layer in layers else f"{what} belongs to {folders(layers)} only"
    return system_problem(layer, header)


def checked_files(root):
    """Source files of the program, relative to root, in a stable order."""
    found = []
    for directory, subdirs, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        if relative == ".":
            subdirs[:] = [d for d in subdirs if d not in UNCHECKED_TOP
                          and not d.startswith(".") and not d.startswith(BUILD_FOLDER_PREFIX)]
        subdirs[:] = [d for d in subdirs
                      if not os.path.exists(os.path.join(directory, d, BUILD_FOLDER_MARK))]
        subdirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(relative, name) if relative != "." else name
                found.append(path.replace(os.sep, "/"))
    return found


def violations(root):
    """Every violation under root as 'file:line: message'."""
    found = []
    for source in checked_files(root):
        layer = layer_of(source)
        if layer is None:
            found.append(f"{source}:1: the file is in no layer (add its folder to the rules of "
                         f"scripts/check_layers.py)")
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, start=1):
                include = INCLUDE.match(line)
                if not include:
                    continue
                bracket, header = include.groups()
                problem = include_problem(root, source, layer, bracket, header)
                if problem:
                    shown = f'"{header}"' if bracket == '"' else f"<{header}>"
                    found.append(f"{source}:{number}: {folder(layer)} includes {shown}: {problem}")
    return found


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(
        __file__)))
    if not os.path.isdir(root):
        print(f"check_layers: {root} is not a folder", file=sys.stderr)
        return 2
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
