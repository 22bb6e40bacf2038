#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Prints the optimisation level the compiler takes (the last -O of the command line, "none" for
# no -O) for the library's own objects in a build configured with
# CMAKE_EXPORT_COMPILE_COMMANDS=ON, one line per level found, each with its object count; with
# --expect LEVEL, fails unless every object of the library has that level.
# Usage: optimisation-levels.py BUILD_DIR [--expect -O2]
import json, os, shlex, sys

args = sys.argv[1:]
expect = None
if "--expect" in args:
    i = args.index("--expect")
    expect = args[i + 1]
    del args[i:i + 2]
if len(args) != 1:
    sys.exit("usage: optimisation-levels.py BUILD_DIR [--expect LEVEL]")
build = args[0]
try:
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
except OSError as e:
    sys.exit(f"optimisation-levels: {e} (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)")

levels = {}
for c in commands:
    argv = c["arguments"] if "arguments" in c else shlex.split(c["command"])
    out = argv[argv.index("-o") + 1] if "-o" in argv else ""
    # The shared library's objects, or the archive's: CMake's folder of the target bmpdec.
    if "/bmpdec.dir/" not in "/" + out.replace("\\", "/"):
        continue
    level = ([a for a in argv if a.startswith("-O")] or ["none"])[-1]
    levels[level] = levels.get(level, 0) + 1
if not levels:
    sys.exit(f"optimisation-levels: {build}: no compile command of the library")
for level, n in sorted(levels.items()):
    print(f"{level} {n}")
if expect is not None and set(levels) != {expect}:
    sys.exit(f"optimisation-levels: {build}: the library's objects take {' '.join(sorted(levels))}, expected {expect}")
