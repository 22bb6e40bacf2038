#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lays out the BMP suite where the corpus tests look for it, from the suite's release archive.

    python3 tests/corpus/fetch_bmpsuite.py DIR               # download, check, write DIR/bmpsuite
    python3 tests/corpus/fetch_bmpsuite.py DIR --archive F   # the same from a zip already at hand
    python3 tests/corpus/fetch_bmpsuite.py DIR --from-dir S  # from an unpacked suite (S/g/...)
    cmake --preset default -DBMPDEC_CORPUS_DIR=DIR

The archive is BMP Suite 2.8 by Jason Summers (public domain images), downloaded from
BMPSUITE_URL below unless --archive names a copy. Only the files listed in bmpsuite.sha256 are
taken (the suite's files with embedded colour profiles are left out), and each must match its
pinned SHA-256, so every checkout compares against the same bytes. A file that is missing or
differs stops the script and nothing is written.

The expected outcomes (bmpsuite-expected.tsv) come from the project's own model of the decoder,
not from the suite: the script copies them beside the images when --expected names the file, and
the tests that need them skip without it.
"""
import argparse
import hashlib
import io
import os
import shutil
import sys
import tempfile
import urllib.request
import zipfile

BMPSUITE_URL = "https://entropymine.com/jason/bmpsuite/releases/bmpsuite-2.8.zip"
MANIFEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bmpsuite.sha256")


def pinned():
    """{relative path: sha256} from the manifest."""
    files = {}
    with open(MANIFEST) as f:
        for line in f:
            digest, path = line.split()
            files[path] = digest
    return files


def members_by_path(archive, wanted):
    """Maps each wanted path (g/pal8.bmp) to its member in the archive, wherever the archive
    puts the suite's g/, q/, b/ and x/ folders."""
    found = {}
    for name in archive.namelist():
        parts = name.split("/")
        for i in range(len(parts) - 1):
            rel = "/".join(parts[i:])
            if rel in wanted and rel not in found:
                found[rel] = name
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("dir", help="the folder to hold bmpsuite/ (give it as BMPDEC_CORPUS_DIR)")
    parser.add_argument("--archive", help="the suite's zip, instead of downloading it")
    parser.add_argument("--from-dir", help="an unpacked suite (holding g/, q/, b/, x/), instead")
    parser.add_argument("--url", default=BMPSUITE_URL, help="where to download the zip from")
    parser.add_argument("--expected", help="a bmpsuite-expected.tsv to copy beside the images")
    args = parser.parse_args()

    if args.from_dir:
        data = None
    elif args.archive:
        data = open(args.archive, "rb").read()
    else:
        print(f"fetch_bmpsuite: downloading {args.url}")
        with urllib.request.urlopen(args.url, timeout=60) as response:
            data = response.read()

    wanted = pinned()
    if args.from_dir:
        missing = sorted(p for p in wanted if not os.path.isfile(os.path.join(args.from_dir, p)))
        if missing:
            sys.exit(f"fetch_bmpsuite: {args.from_dir} lacks {len(missing)} pinned files, e.g. {missing[0]}")
        contents = {p: open(os.path.join(args.from_dir, p), "rb").read() for p in wanted}
    else:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            members = members_by_path(archive, wanted)
            missing = sorted(set(wanted) - set(members))
            if missing:
                sys.exit(f"fetch_bmpsuite: the archive lacks {len(missing)} pinned files, e.g. {missing[0]}")
            contents = {path: archive.read(members[path]) for path in wanted}

    bad = [p for p, blob in contents.items() if hashlib.sha256(blob).hexdigest() != wanted[p]]
    if bad:
        sys.exit(f"fetch_bmpsuite: {len(bad)} files differ from their pinned SHA-256, e.g. {bad[0]}")

    target = os.path.join(args.dir, "bmpsuite")
    os.makedirs(args.dir, exist_ok=True)
    staging = tempfile.mkdtemp(dir=args.dir, prefix=".bmpsuite.")
    for path, blob in contents.items():
        os.makedirs(os.path.join(staging, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(staging, path), "wb") as f:
            f.write(blob)
    if os.path.isdir(target):
        shutil.rmtree(target)
    os.rename(staging, target)
    if args.expected:
        shutil.copyfile(args.expected, os.path.join(args.dir, "bmpsuite-expected.tsv"))
    print(f"fetch_bmpsuite: {len(contents)} files checked and written to {target}")


if __name__ == "__main__":
    main()
